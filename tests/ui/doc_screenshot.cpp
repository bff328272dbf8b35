// Makes the README's picture of the window after a real search of a small demo tree:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/ui_doc_screenshot docs/main-window.png
//
// (needs a font with Japanese glyphs, fonts-noto-cjk). The demo tree is made in
// /tmp/kelvane-demo and removed again; the window's files go to a temporary folder. Not run by
// ctest.
#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QTest>
#include <filesystem>

#include "tests/ui/ui_test_support.h"
#include "ui/del_list_view.h"

namespace kelvane::test {
namespace {

// A fixed place, so the picture shows a short folder.
constexpr const char* kDemoRoot = "/tmp/kelvane-demo";

void File(const std::string& relative, std::size_t size) {
    WriteFile(std::string(kDemoRoot) + "/" + relative, std::string(size, 'x'));
}

void MakeDemoTree() {
    const auto file = File;
    std::filesystem::create_directories(std::string(kDemoRoot) + "/写真/2023/空のフォルダ");
    file("写真/2023/IMG_0001.jpg", 100);
    file("写真/2023/IMG_0002.jpg", 100);
    file("写真/サムネイル/thumbs.db", 50);
    file("文書/メモ.txt", 0);
    file("文書/報告書.docx", 200);
    file("文書/報告書.docx.bak", 200);
    file("文書/見積/見積書.xlsx", 300);
    file("ダウンロード/setup.log", 0);
    std::filesystem::create_directories(std::string(kDemoRoot) + "/ダウンロード/古いもの");
    file("ダウンロード/installer.zip", 900);
    file("作業/ログ/debug.log", 0);
    file("作業/ログ/run.log", 0);
    file("作業/ソース/main.cpp", 40);
    file("作業/ソース/main.cpp.bak", 40);
    file("音楽/アルバム/01.flac", 500);
    file("音楽/アルバム/02.flac", 500);
    file(".cache/index", 0);
}

int Run(int argc, char** argv) {
    TemporaryXdgFolders xdg;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    UseJapaneseFont();  // as the program does
    LoadQtJapanese(app);
    if (argc < 2) {
        qWarning("usage: ui_doc_screenshot OUTPUT.png");
        return 2;
    }
    std::filesystem::remove_all(kDemoRoot);
    MakeDemoTree();
    WindowUnderTest w;
    TMainForm& form = *w.form;
    form.SetSearchRoot(kDemoRoot);
    form.Rules().nodel = {"/作業/"};
    form.Rules().xdel = {".BAK"};
    form.move(0, 0);
    form.resize(760, 560);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        return 1;
    }
    form.SearchClick();
    if (!WaitUntilIdle(form)) {
        return 1;
    }
    QTest::qWait(200);
    CloseMessageBoxes();
    auto* list = form.findChild<DelListView*>("DelList");
    list->setCurrentIndex(list->model()->index(2, 1));
    form.DelListMouseMove(list->visualRect(list->model()->index(2, 0)).center().y());
    QTest::qWait(200);
    const bool saved = form.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
    std::filesystem::remove_all(kDemoRoot);
    return saved ? 0 : 1;
}

}  // namespace
}  // namespace kelvane::test

int main(int argc, char** argv) {
    return kelvane::test::Run(argc, argv);
}
