// Draws the rule-list page and the four dialogs with sample contents and saves each as a PNG
// (rule-page.png, file-info.png, dir-select.png, priority.png, preview.png) in the folder given as
// the only argument. Run under a real X server (scripts/dialog_screenshots.sh uses Xvfb) so the
// desktop's fonts are used.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPixmap>
#include <QTreeView>
#include <cstdio>
#include <fstream>

#include "platform/current_directory.h"
#include "tests/support/temp_dir.h"
#include "ui/del_preview.h"
#include "ui/dir_select.h"
#include "ui/file_info_dialog.h"
#include "ui/japanese_ui.h"
#include "ui/pri_set.h"
#include "ui/rule_page.h"

namespace {

bool Save(QWidget& widget, const QString& folder, const char* name) {
    widget.show();
    QApplication::processEvents();
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    widget.hide();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kelvane::UseJapaneseFont();  // as the program does
    kelvane::LoadQtJapanese(app);
    if (argc != 2) {
        std::fprintf(stderr, "usage: dialog_screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    kelvane::test::TempDir dir;
    const std::string home = dir.Folder("ホーム");
    dir.Folder("ホーム/写真/2023");
    dir.Folder("ホーム/書類");
    dir.Folder("ホーム/ダウンロード");
    dir.Folder("ホーム/音楽");
    const std::string report = dir.File("ホーム/書類/報告書.txt", 12345);
    dir.File("ホーム/メモ.txt", 0);
    dir.File("ホーム/予定表.ods", 10);
    dir.File("ホーム/setup.log", 10);

    bool ok = true;

    kelvane::RuleState rules;
    rules.nodel = {"/HOME/USER/書類/", "/ETC/", ".GIT/"};
    rules.xdel = {".BAK", "~", "/TMP/", "THUMBS.DB"};
    kelvane::SortRuleList(rules.nodel);
    kelvane::SortRuleList(rules.xdel);
    kelvane::RulePage page(rules);
    page.resize(636, 360);
    page.CfgNameInput()->setText(QStringLiteral("/home/user/kelvane.cfg"));
    page.AddNo()->setText(QStringLiteral("/home/user/music/"));
    ok = Save(page, out, "rule-page.png") && ok;

    kelvane::TFileInfoDialog info;
    info.SetInfoPath(report);
    ok = Save(info, out, "file-info.png") && ok;

    kelvane::TDirSelectDialog chooser;
    chooser.SetTitle(QStringLiteral("検索位置指定"));
    QString error;
    if (!chooser.SetDirectory(home, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        ok = false;
    }
    ok = Save(chooser, out, "dir-select.png") && ok;

    kelvane::TPriSettingForm priority;
    priority.SetClasses(32, 64);
    ok = Save(priority, out, "priority.png") && ok;

    // The deletion preview of a few rows: a folder with its files, a folder spared by a file
    // the rules keep, a forced backup.
    const std::string old = dir.Folder("ホーム/古いログ");
    dir.File("ホーム/古いログ/2021.log", 0);
    dir.File("ホーム/古いログ/2022.log", 0);
    dir.File("ホーム/下書き/残す.txt", 0);
    dir.File("ホーム/下書き/メモ.tmp", 0);
    dir.File("ホーム/予定表.ods.bak", 2048);
    using kelvane::DeleteReason;
    std::vector<kelvane::DeleteCandidate> rows{
        {true, "", old + "/", DeleteReason::EmptyDirectory},
        {true, "2021.log", old + "/", DeleteReason::ZeroSizeFile},
        {true, "2022.log", old + "/", DeleteReason::ZeroSizeFile},
        {true, "", home + "/下書き/", DeleteReason::EmptyDirectory},
        {false, "残す.txt", home + "/下書き/", DeleteReason::ZeroSizeFile},
        {true, "メモ.tmp", home + "/下書き/", DeleteReason::ZeroSizeFile},
        {true, "メモ.txt", home + "/", DeleteReason::ZeroSizeFile},
        {true, "予定表.ods.bak", home + "/", DeleteReason::ForcedTarget},
    };
    kelvane::TDelPreview preview(rows, {dir.path(), 0, 0, false},
                                 {dir.Folder("data"), dir.path(), 1000});
    {
        QEventLoop loop;
        QObject::connect(&preview, &kelvane::TDelPreview::PreviewShown, &loop, &QEventLoop::quit);
        if (!preview.Ready()) {
            loop.exec();
        }
    }
    preview.resize(900, 480);
    ok = Save(preview, out, "preview.png") && ok;

    int ignored = 0;
    kelvane::ChangeCurrentDirectory("/", ignored);  // let the temporary folder go
    return ok ? 0 : 1;
}
