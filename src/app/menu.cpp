// The menu bar (the application menu and an Edit menu serving the name fields) and the About box.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "app/mx_app.h"
#include "ui/texts.h"

namespace tavrin {
namespace {

using ui::pick;
namespace text = ui::text;

// The Edit commands go to the name field being edited, like the desktop's responder chain.
QLineEdit* editedField() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

// One row of the Edit menu: `perform` acts on the focused field, `possible` decides whether the
// item is enabled. Plain function pointers are enough because the lambdas below capture nothing.
struct EditCommand {
    ui::Text title;
    QKeySequence::StandardKey key;
    void (*perform)(QLineEdit&);
    bool (*possible)(const QLineEdit&);
};

// The order here is the menu's order. Undo has to stay first, since buildMenu puts the separator
// after the first row.
const EditCommand kEditCommands[] = {
    {text::kUndo, QKeySequence::Undo, [](QLineEdit& f) { f.undo(); },
     [](const QLineEdit& f) { return f.isUndoAvailable(); }},
    {text::kCut, QKeySequence::Cut, [](QLineEdit& f) { f.cut(); },
     [](const QLineEdit& f) { return f.hasSelectedText() && !f.isReadOnly(); }},
    {text::kCopy, QKeySequence::Copy, [](QLineEdit& f) { f.copy(); },
     [](const QLineEdit& f) { return f.hasSelectedText(); }},
    {text::kPaste, QKeySequence::Paste, [](QLineEdit& f) { f.paste(); },
     [](const QLineEdit& f) {
         // A clipboard without text, such as one holding only an image, leaves Paste disabled.
         return !f.isReadOnly() && !QGuiApplication::clipboard()->text().isEmpty();
     }},
    {text::kSelectAll, QKeySequence::SelectAll, [](QLineEdit& f) { f.selectAll(); },
     [](const QLineEdit& f) { return !f.text().isEmpty(); }},
};

}  // namespace

void MxApp::buildMenu() {
    menuBar = std::make_unique<QMenuBar>();

    QMenu* application = menuBar->addMenu(text::kAppMenu);
    QAction* aboutItem = application->addAction(pick(text::kAbout), this, &MxApp::about);
    // An explicit role replaces Qt's default guess from the item's text, which varies with the
    // language.
    aboutItem->setMenuRole(QAction::AboutRole);
    application->addSeparator();
    QAction* uninstallItem =
        application->addAction(pick(text::kUninstallItem), this, &MxApp::uninstall);
    uninstallItem->setMenuRole(QAction::ApplicationSpecificRole);
    application->addSeparator();
    QAction* quit = application->addAction(pick(text::kQuit), qApp, &QApplication::quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The default context covers only the window holding the action; this one lets the shortcut
    // work from the application's other windows too.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);

    QMenu* edit = menuBar->addMenu(pick(text::kEditMenu));
    std::vector<std::pair<QAction*, const EditCommand*>> commands;
    for (const EditCommand& command : kEditCommands) {
        QAction* item = edit->addAction(pick(command.title));
        item->setShortcut(command.key);
        // The field is looked up when the command fires, not when the menu is built, so it follows
        // the focus; with no field focused the command does nothing.
        connect(item, &QAction::triggered, this, [perform = command.perform] {
            if (QLineEdit* field = editedField()) {
                perform(*field);
            }
        });
        // The stored pointer stays valid in the copies of `refresh` because the table has static
        // storage.
        commands.emplace_back(item, &command);
        if (&command == &kEditCommands[0]) {  // Undo stands apart
            edit->addSeparator();
        }
    }
    // Only what the focused field can do is enabled, checked whenever it could have changed.
    const auto refresh = [commands] {
        // Null when the focus is nowhere or on another kind of widget, which disables the whole
        // list.
        const QLineEdit* field = editedField();
        for (const auto& [item, command] : commands) {
            item->setEnabled(field != nullptr && command->possible(*field));
        }
    };
    // Selection, undo history and clipboard can change without the focus moving, so opening the
    // menu checks again.
    connect(edit, &QMenu::aboutToShow, this, refresh);
    // With `edit` as context the connection ends with the menu; otherwise a later focus change
    // would reach deleted items.
    connect(qApp, &QApplication::focusChanged, edit, refresh);
    // Neither signal has fired yet, so the first state is set by hand.
    refresh();
}

void MxApp::about() {
    // The title is a printf format: its conversions must match the single version argument.
    alerts->inform(win.get(), QString::asprintf(text::kAboutTitle, text::kVersion),
                   pick(text::kAboutText));
}

}  // namespace tavrin
