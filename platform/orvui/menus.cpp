// menus.cpp: Qt menus built from a script's menu records, item enabling by
// name, and pop-up menus.
#include "internal.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMainWindow>
#include <QWidget>

#include <algorithm>

namespace orvui {

namespace {

// The context is read through a pointer when the item is chosen, so a later
// qgui_FrameContextSet reaches the commands of an existing menu.
QAction *BuildItem(QMenu *qmenu, MenuEntry &e, QActionGroup *&group, void *const *context, FrameRec *frame)
{
    QAction *a = qmenu->addAction(QString::fromStdString(e.label));
    a->setObjectName(QString::fromStdString(e.name));
    a->setEnabled(e.enabled);
    if (!e.key.empty()) a->setShortcut(QKeySequence(QString::fromStdString(e.key)));
    if (e.kind != EntryKind::Item) {
        a->setCheckable(true);
        a->setChecked(e.checked);
    }
    if (e.kind == EntryKind::Radio) {
        if (!group) group = new QActionGroup(qmenu);
        group->addAction(a);
    }
    const Handler *h = &e.handler;
    QString caption = a->text().remove('&');
    QObject::connect(a, &QAction::triggered, a, [h, context, frame, qmenu, caption] {
        QWidget *parent = frame && frame->window ? static_cast<QWidget *>(frame->window) : qmenu->parentWidget();
        RunHandler(*h, *context, frame, parent, caption);
    });
    return a;
}

}  // namespace

void BuildMenu(QMenu *qmenu, QguiMenu *menu, void *const *context, FrameRec *frame)
{
    QActionGroup *group = nullptr;
    qmenu->setObjectName(QString::fromStdString(menu->name));
    for (MenuEntry &e : menu->entries) {
        if (e.kind == EntryKind::Separator) {
            qmenu->addSeparator();
        } else if (e.kind == EntryKind::Submenu) {
            QMenu *sub = qmenu->addMenu(QString::fromStdString(e.label));
            e.built.push_back(sub->menuAction());
            BuildMenu(sub, e.submenu, context, frame);
        } else {
            e.built.push_back(BuildItem(qmenu, e, group, context, frame));
        }
    }
}

// Depth first, sub-menus included; the first entry of that name.
MenuEntry *FindEntry(QguiMenu *menu, const std::string &name)
{
    if (!menu) return nullptr;
    for (MenuEntry &e : menu->entries) {
        if (e.kind != EntryKind::Separator && e.name == name) return &e;
        if (e.kind == EntryKind::Submenu)
            if (MenuEntry *found = FindEntry(e.submenu, name)) return found;
    }
    return nullptr;
}

}  // namespace orvui

using namespace orvui;

namespace {

void SetItemEnabled(QguiMenu *menu, const char *item, bool enabled, QErrReport **slot, const char *origin)
{
    MenuEntry *e = item ? FindEntry(menu, item) : nullptr;
    if (!e) return Report(slot, origin, "no menu item named '%s'", item ? item : "(null)");
    e->enabled = enabled;
    e->built.erase(std::remove(e->built.begin(), e->built.end(), nullptr), e->built.end());  // deleted pop-ups
    for (auto &a : e->built)
        if (a) a->setEnabled(enabled);
}

// The menu record that holds the entry named item, sub-menus included.
QguiMenu *MenuHolding(QguiMenu *menu, const std::string &item)
{
    if (!menu) return nullptr;
    for (MenuEntry &e : menu->entries) {
        if (e.kind != EntryKind::Separator && e.name == item) return menu;
        if (e.kind == EntryKind::Submenu)
            if (QguiMenu *found = MenuHolding(e.submenu, item)) return found;
    }
    return nullptr;
}

}  // namespace

extern "C" {

// Checking a radio item unchecks the others of its group in the records as
// well, so menus built later agree with the ones on screen.
void qgui_MenuItemCheck(QguiMenu *menu, const char *item, QErrReport **slot)
{
    MenuEntry *e = item ? FindEntry(menu, item) : nullptr;
    if (!e || e->kind == EntryKind::Item || e->kind == EntryKind::Submenu)
        return Report(slot, "qgui_MenuItemCheck", "no check or radio item named '%s'", item ? item : "(null)");
    if (e->kind == EntryKind::Radio)
        for (MenuEntry &other : MenuHolding(menu, item)->entries)
            if (other.kind == EntryKind::Radio) other.checked = false;
    e->checked = true;
    e->built.erase(std::remove(e->built.begin(), e->built.end(), nullptr), e->built.end());  // deleted pop-ups
    for (auto &a : e->built)
        if (a) a->setChecked(true);
}

void qgui_MenuItemEnable(QguiMenu *menu, const char *item, QErrReport **slot)
{
    SetItemEnabled(menu, item, true, slot, "qgui_MenuItemEnable");
}

void qgui_MenuItemDisable(QguiMenu *menu, const char *item, QErrReport **slot)
{
    SetItemEnabled(menu, item, false, slot, "qgui_MenuItemDisable");
}

// The pop-up's commands receive context; its menu is built once, here.
QguiPopupMenu *qgui_MenuPopupCreate(QguiMenu *menu, void *nativeWindow, void *context, QErrReport **slot)
{
    if (!menu) {
        Report(slot, "qgui_MenuPopupCreate", "no menu given");
        return nullptr;
    }
    auto *popup = new QguiPopupMenu{menu, nullptr, static_cast<QWidget *>(nativeWindow), context, nullptr, nullptr};
    popup->qmenu = new QMenu(popup->window);
    BuildMenu(popup->qmenu, menu, &popup->context, nullptr);
    return popup;
}

void qgui_MenuAddPostCallback(QguiPopupMenu *menu, QguiMenuPostCallback callback, void *data, QErrReport **slot)
{
    if (!menu) return Report(slot, "qgui_MenuAddPostCallback", "no pop-up menu given");
    menu->postCallback = callback;
    menu->postData = data;
}

// The post callback runs first, so it can enable or check items before the
// menu shows. popup() returns at once; the choice arrives as an event.
void qgui_PopupMenuPost(QguiPopupMenu *menu, int x, int y, QErrReport **slot)
{
    if (!menu) return Report(slot, "qgui_PopupMenuPost", "no pop-up menu given");
    if (menu->postCallback) menu->postCallback(menu, menu->postData);
    if (!menu->qmenu) return Report(slot, "qgui_PopupMenuPost", "the pop-up's window was closed");
    QPoint at = menu->window ? menu->window->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
    menu->qmenu->popup(at);
}

void qgui_MenuPopupDestroy(QguiPopupMenu *menu, QguiPart *part, QErrReport **slot)
{
    (void)part, (void)slot;
    if (!menu) return;
    if (menu->qmenu) {
        menu->qmenu->hide();
        menu->qmenu->deleteLater();
    }  // the menu may be delivering the choice that destroys it
    delete menu;
}

}  // extern "C"
