#pragma once

#include "tav/tavglobal.h"

#include <QIcon>
#include <QKeySequence>
#include <QObject>

class QWidget;
struct tagTavCmdItem;

// A shell command. The shell calls update() when it needs the state and
// trigger() (which runs onTrigger()) when the user triggers it. The dynamic
// properties "forcevisible" and "forceenabled", when set to false, hide or
// disable the command wherever it is placed. The command is a child of host.
class TAV_EXPORT KCommand : public QObject
{
    Q_OBJECT
public:
    // Where a main window shows the command; set by the command before the
    // window places it (in its constructor).
    enum PlacementFlag {
        ViewMenu = 0x1,     // an item of the View menu
        Checkable = 0x2,    // shown with a check mark that follows checkedHint()
        ToolBar = 0x4,      // its pocket widget on the standard toolbar
        TabBarCorner = 0x8, // its pocket widget at the corner of the document tab bar
        StartPane = 0x10,   // an entry of the pane the window shows while it holds no tab
    };
    Q_DECLARE_FLAGS(Placement, PlacementFlag)

    KCommand(QObject* host, QObject* second);
    ~KCommand() override;

    QObject* host() const;
    QObject* second() const;

    bool checkedHint() const;
    void setCheckedHint(bool checked);
    bool isEnabled() const;
    void setEnabled(bool enabled);
    bool isVisible() const;
    void setVisible(bool visible);
    // The state as shown: the command's own, overridden by the dynamic properties.
    bool effectiveEnabled() const;
    bool effectiveVisible() const;
    // The text with its mnemonic, as a menu shows it ("&Homepage", "首页(&H)").
    QString text() const;
    void setText(const QString& text);
    // The text without its mnemonic ("Homepage", "首页"), for tool buttons and tips.
    QString plainText() const;
    // ViewMenu unless the command says otherwise.
    Placement placement() const;
    void setPlacement(Placement placement);
    QIcon icon() const;
    void setIcon(const QIcon& icon);
    // The key of the command's View menu item, set like the placement. A key
    // that the window already uses stays with its first owner.
    QKeySequence shortcut() const;
    void setShortcut(const QKeySequence& shortcut);

    virtual void setDetail(const QString& detail);
    virtual void setCustomTip(const QString& tip);
    virtual void setCustomTip2(const QString& tip);
    virtual bool isTriggerable() const;
    virtual bool isCustomWidget() const;
    virtual bool isExtensible() const;
    virtual void update();
    virtual void instantUpdate();
    virtual int count() const;
    virtual KCommand* subCommand(int index) const;
    virtual int indexOf(KCommand* command) const;
    virtual KCommand* clone(QObject* host) const;
    virtual void raise();
    virtual void reset();
    virtual const tagTavCmdItem* tavCmd() const;
    virtual void syncCommandInfo();
    virtual void trigger();
    virtual void onTrigger();
    virtual QWidget* createPocketWidget(QWidget* parent);
    virtual QWidget* createInlineWidget(QWidget* parent);
    virtual QWidget* createExtendedWidget(QWidget* parent);
    virtual void setMacroAction(const QString& action);

signals:
    // The state or text changed; placed widgets follow it.
    void changed();
    // trigger() ran onTrigger().
    void triggered();

protected:
    bool event(QEvent* e) override;

private:
    QObject* m_host;
    QObject* m_second;
    QString m_text;
    QIcon m_icon;
    QKeySequence m_shortcut;
    Placement m_placement = ViewMenu;
    QString m_detail;
    QString m_tip;
    QString m_tip2;
    bool m_checked = false;
    bool m_enabled = true;
    bool m_visible = true;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(KCommand::Placement)
