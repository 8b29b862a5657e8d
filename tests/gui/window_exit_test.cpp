// The program's end, run as a process of its own: "Quitter", the close box, and
// closing the window while a join is running must all end it with exit code 0,
// at once, without a hang or a crash. Closed during a run, the program ends
// inside RunProgram, before the pages the worker waits on are taken down: a
// return from it is a failure. Usage: window_exit_test quit|closebox|run <folder>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gui/window/main_window.h"
#include "gui/window/program.h"
#include "gui/join/join_controls.h"
#include "gui/join/join_page.h"
#include "page_test_support.h"
#include "support/mp3_builder.h"

using namespace coupilo;

namespace {

// An input of about `bytes` bytes of 128 kbps frames.
std::string WriteInput(const std::filesystem::path& path, std::size_t bytes) {
    const test::Bytes stream = test::CbrStream(test::HeaderFields{}, bytes / 417);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    return path.string();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_exit_test quit|closebox|run <folder>\n");
        return 2;
    }
    const std::string mode = argv[1];
    test::RecordingDialogs dialogs;
    auto started = [&](gui::MainWindow& window) {
        if (mode == "quit") {
            QTimer::singleShot(0, window.QuitButton(), &QPushButton::click);
        } else if (mode == "closebox") {
            QTimer::singleShot(0, &window, [&window] {
                QCloseEvent closeBox;
                QApplication::sendEvent(window.windowHandle(), &closeBox);
            });
        } else if (mode == "run" && argc >= 3) {
            const std::filesystem::path folder = argv[2];
            std::filesystem::create_directories(folder);
            gui::JoinPage* page = window.Join();
            QStringList inputs;
            for (const char* name : {"one.mp3", "two.mp3", "three.mp3"}) {
                inputs << QString::fromStdString(WriteInput(folder / name, 3 << 20));
            }
            page->AppendJoinFiles(inputs);
            gui::Control<QLineEdit>(page, gui::JoinControl::DestinationEdit)->setText(
                QString::fromStdString((folder / "joined.mp3").string()));
            dialogs.questionAnswers.enqueue(true);  // replace what an earlier run left, if anything
            // Closed while the worker waits for its first status to be shown.
            QObject::connect(page, &gui::RunPage::StatusShown, &window, [&window] { window.close(); },
                             Qt::SingleShotConnection);
            QTimer::singleShot(0, page, [page] { page->StartOrStopJoin(); });
        } else {
            std::fprintf(stderr, "unknown mode\n");
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(2); });
        }
    };
    const int exitCode =
        gui::RunProgram(dialogs, std::make_unique<test::FakePlayerPosition>(), started);
    if (mode == "run") {
        std::fprintf(stderr, "the program went on past its window with a worker running\n");
        return 3;
    }
    return exitCode;
}
