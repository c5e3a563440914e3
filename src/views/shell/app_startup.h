#pragma once

#include <QString>

#include <exception>

class MyApp;

// The start-up of main, as one sequence that tests can run as the program does.
namespace app_startup {

// Where the program keeps its files: the store's boxes and the key file.
struct Places {
    QString documents;
    QString appData;
};

// In this order: the locale, the places of the key file and the store, the shared services with
// the store's opening, the root view following the theme, the home screen's parts and the route
// table; then the window shows with the route "/". When the store cannot be opened the window
// never shows: the failure is printed and said in a dialog that stands alone, and its text is
// returned (empty when the start-up went on).
QString run(MyApp &root, const Places &places);

// What the failure dialog says for an error raised while the store opened: the held lock asks
// after another copy of the program; a damaged box names itself and its file; the key file
// names its path.
QString failureText(const std::exception &error);

// Shows the failure modal and on top, and returns when it is closed.
void showFailure(const QString &text);

} // namespace app_startup
