#include "ui/file_info_dialog.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <algorithm>

#include "ui/dialog_geometry.h"
#include "ui/shown_text.h"

namespace kelvane {

namespace {

QFrame* AddBevel(QWidget* parent, QFrame::Shape shape, int left, int top, int width, int height) {
    auto* bevel = new QFrame(parent);
    bevel->setFrameShape(shape);
    bevel->setFrameShadow(shape == QFrame::Panel ? QFrame::Raised : QFrame::Sunken);
    bevel->setGeometry(left, top, width, height);
    return bevel;
}

}  // namespace

QString TwoLineText(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    // The longest start that fits the first line (never splitting a surrogate pair).
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text.left(mid)) <= width) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    if (low > 0 && text.at(low - 1).isHighSurrogate()) {
        --low;
    }
    // A break just after a '/' reads better, when one lies in the second half of the line.
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'), low - 1);
    if (slash >= low / 2 && slash + 1 < low) {
        low = slash + 1;
    }
    const QString second = metrics.elidedText(text.mid(low), Qt::ElideMiddle, width);
    return text.left(low) + QLatin1Char('\n') + second;
}

QString FileSizeText(std::int64_t size) {
    return QString::number(static_cast<qint64>(size)) + QStringLiteral(" ﾊﾞｲﾄ");
}

namespace {

// The locale's long time format without its time zone ("t" outside quotes): the times shown
// are local anyway, and "13時04分05秒 UTC" says less than it seems to.
QString TimeFormatWithoutZone(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString kept;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('t')) {
            continue;
        }
        kept += c;
    }
    return kept.trimmed();
}

}  // namespace

QString FileTimeText(const FileTime& time, const QLocale& locale) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time.seconds, Qt::LocalTime);
    QString text = locale.toString(local.date(), QLocale::ShortFormat);
    const QTime clock = local.time();
    if (clock.hour() != 0 || clock.minute() != 0 || clock.second() != 0) {
        text += QLatin1Char(' ');
        text += locale.toString(clock, TimeFormatWithoutZone(locale));
    }
    return text;
}

InfoPathParts SplitInfoPath(const std::string& path) {
    // '/' never occurs inside a multi-byte UTF-8 character, so a byte-wise split is exact.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {std::string(), path};
    }
    // An entry directly in the root keeps the root's own '/' as its folder.
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

TFileInfoDialog::TFileInfoDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("ﾌｧｲﾙの情報"));
    UseDesignedFont(this);
    setFixedSize(ClientWidth, ClientHeight);

    // OK first: it is the first stop of the tab order and has the focus when the dialog opens.
    okBtn_ = new QPushButton(QStringLiteral("OK"), this);
    okBtn_->setObjectName(QStringLiteral("OKBtn"));
    okBtn_->setGeometry(127, 292, 75, 25);
    okBtn_->setDefault(true);
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);

    AddBevel(this, QFrame::Panel, 8, 8, 329, 273)->lower();
    AddLabel(QStringLiteral("名前"), 16, 24, 24, 12);
    fileName_ = AddLabel(QString(), 48, 24, 281, 12);
    fileName_->setObjectName(QStringLiteral("FileName"));
    AddLabel(QStringLiteral("場所"), 16, 48, 24, 12);
    // Room for two lines, down to the size row: FormShow breaks and elides the folder itself.
    directory_ = AddLabel(QString(), 48, 48, 281, 32);
    directory_->resize(directory_->width(),
                       std::max(directory_->height(), 2 * QFontMetrics(font()).height()));
    directory_->setObjectName(QStringLiteral("Directory"));
    directory_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AddLabel(QStringLiteral("ｻｲｽﾞ"), 16, 80, 26, 12);
    fileSize_ = AddLabel(QStringLiteral("FileSize"), 48, 80, 105, 12);
    fileSize_->setObjectName(QStringLiteral("FileSize"));
    AddBevel(this, QFrame::HLine, 16, 96, 313, 9);
    AddLabel(QStringLiteral("MS-DOS名"), 16, 112, 57, 12);
    shortName_ = AddLabel(QString(), 80, 112, 241, 12);
    shortName_->setObjectName(QStringLiteral("ShortName"));
    AddLabel(QStringLiteral("作成日付"), 16, 136, 48, 12);
    createDate_ = AddLabel(QString(), 80, 136, 241, 12);
    createDate_->setObjectName(QStringLiteral("CreateDate"));
    AddLabel(QStringLiteral("更新日付"), 16, 160, 48, 12);
    updateDate_ = AddLabel(QString(), 80, 160, 249, 12);
    updateDate_->setObjectName(QStringLiteral("UpdateDate"));
    AddBevel(this, QFrame::HLine, 16, 176, 313, 9);

    readOnlyCB_ = AddCheckBox(QStringLiteral("読み取り専用"), 32, 200);
    readOnlyCB_->setObjectName(QStringLiteral("ReadOnlyCB"));
    archiveCB_ = AddCheckBox(QStringLiteral("ｱｰｶｲﾌﾞ"), 168, 200);
    archiveCB_->setObjectName(QStringLiteral("ArchiveCB"));
    hiddenCB_ = AddCheckBox(QStringLiteral("隠し属性"), 32, 224);
    hiddenCB_->setObjectName(QStringLiteral("HiddenCB"));
    systemCB_ = AddCheckBox(QStringLiteral("ｼｽﾃﾑ属性"), 168, 224);
    systemCB_->setObjectName(QStringLiteral("SystemCB"));
    compressedCB_ = AddCheckBox(QStringLiteral("圧縮"), 32, 248);
    compressedCB_->setObjectName(QStringLiteral("CompressedCB"));
    QLabel* note = AddLabel(QStringLiteral("注)ﾁｪｯｸしても機能しません"), 192, 256, 139, 12);
    // The notice is a little wider than its box in some fonts: let it use the room up to the
    // dialog's edge rather than cut it.
    note->resize(std::min(ClientWidth - 192, std::max(note->width(), note->sizeHint().width())),
                 note->height());

    setTabOrder(okBtn_, readOnlyCB_);
    setTabOrder(readOnlyCB_, hiddenCB_);
    setTabOrder(hiddenCB_, archiveCB_);
    setTabOrder(archiveCB_, systemCB_);
    setTabOrder(systemCB_, compressedCB_);
}

QLabel* TFileInfoDialog::AddLabel(const QString& text, int left, int top, int width, int height) {
    auto* label = new QLabel(text, this);
    // The designed boxes are 12 pixels high; a font's line is a little taller, so the box
    // grows downwards to hold a whole line (the rows are 24 pixels apart).
    // A caption may be a few pixels wider than its designed box in a given font: it takes
    // them from the gap before its value (at least 7 pixels on every row) rather than be cut.
    const int line = std::max(QFontMetrics(font()).height(), label->sizeHint().height());
    label->setGeometry(left, top, std::max(width, label->sizeHint().width()),
                       std::max(height, line));
    return label;
}

QCheckBox* TFileInfoDialog::AddCheckBox(const QString& text, int left, int top) {
    // The boxes can be ticked, but nothing reads them: attributes are never changed.
    auto* box = new QCheckBox(text, this);
    box->setGeometry(left, top, 97, 17);
    return box;
}

bool TFileInfoDialog::FormShow() {
    FileInfo info;
    int error = 0;
    if (!ReadFileInfo(infoPath_, info, error)) {
        return false;
    }
    readOnlyCB_->setChecked(info.readOnly);
    archiveCB_->setChecked(info.archive);
    systemCB_->setChecked(info.system);
    hiddenCB_->setChecked(info.hidden);
    compressedCB_->setChecked(info.compressed);

    const InfoPathParts parts = SplitInfoPath(infoPath_);
    const QFontMetrics metrics(font());
    const QString name = Shown(parts.name);
    const QString folder = Shown(parts.folder);
    fileName_->setText(ElidedToFit(metrics, name, fileName_->width()));
    fileName_->setToolTip(name);
    directory_->setText(TwoLineText(folder, metrics, directory_->width()));
    directory_->setToolTip(folder);
    // There are no short names here: the entry's own name stands in for one.
    shortName_->setText(Shown(parts.name));
    fileSize_->setText(info.isDirectory ? QString() : FileSizeText(info.size));

    const QLocale locale;
    createDate_->setText(info.hasBirthTime ? FileTimeText(info.birthTime, locale) : QString());
    updateDate_->setText(FileTimeText(info.modifiedTime, locale));
    return true;
}

void TFileInfoDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        FormShow();
        CentreOnScreen(this);
        okBtn_->setFocus();
    }
    QDialog::showEvent(event);
}

void TFileInfoDialog::keyPressEvent(QKeyEvent* event) {
    // There is no cancel button: Esc leaves the dialog open. Enter (OK) or the close box end it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace kelvane
