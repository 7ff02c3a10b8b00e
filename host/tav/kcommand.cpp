/*
 * Stores what a command shows and emits changed() when its text, checked, enabled or visible state
 * really changes. Two dynamic properties can hold it disabled or hidden without touching the
 * stored flags; the effective getters combine both. Operations on subcommands, widgets and cloning
 * have inert defaults here: null, zero, -1 or no effect.
 */
#include "tav/kcommand.h"

#include "tav/tav.h"

#include <QDynamicPropertyChangeEvent>
#include <QVariant>

namespace {
// A dynamic property overrides the command's own state only when it is set to false.
bool forcedOff(const QObject* o, const char* name)
{
    // A property never set reads as an invalid QVariant and forces nothing; a set value counts by
    // toBool(), so 0 forces off too.
    const QVariant v = o->property(name);
    return v.isValid() && !v.toBool();
}
} // namespace

// The host becomes the QObject parent and deletes this command with itself; second is only stored.
KCommand::KCommand(QObject* host, QObject* second) : QObject(host), m_host(host), m_second(second) {}

KCommand::~KCommand() = default;

QObject* KCommand::host() const { return m_host; }
QObject* KCommand::second() const { return m_second; }

bool KCommand::checkedHint() const { return m_checked; }

void KCommand::setCheckedHint(bool checked)
{
    // Without this return, a listener writing the same value back on changed() would recurse
    // endlessly.
    if (m_checked == checked)
        return;
    m_checked = checked;
    emit changed();
}

bool KCommand::isEnabled() const { return m_enabled; }

void KCommand::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit changed();
}

bool KCommand::isVisible() const { return m_visible; }

void KCommand::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit changed();
}

// The property can only take away: m_enabled false with forceenabled true still gives false.
bool KCommand::effectiveEnabled() const { return m_enabled && !forcedOff(this, "forceenabled"); }
bool KCommand::effectiveVisible() const { return m_visible && !forcedOff(this, "forcevisible"); }

QString KCommand::text() const { return m_text; }

KCommand::Placement KCommand::placement() const { return m_placement; }
// Stored without changed(), as are icon, shortcut, detail and tips; syncCommandInfo() can announce
// them.
void KCommand::setPlacement(Placement placement) { m_placement = placement; }

QIcon KCommand::icon() const { return m_icon; }
void KCommand::setIcon(const QIcon& icon) { m_icon = icon; }

QKeySequence KCommand::shortcut() const { return m_shortcut; }
void KCommand::setShortcut(const QKeySequence& shortcut) { m_shortcut = shortcut; }

QString KCommand::plainText() const
{
    return tav::withoutMnemonic(m_text);
}

void KCommand::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit changed();
}

void KCommand::setDetail(const QString& detail) { m_detail = detail; }
void KCommand::setCustomTip(const QString& tip) { m_tip = tip; }
void KCommand::setCustomTip2(const QString& tip) { m_tip2 = tip; }
bool KCommand::isTriggerable() const { return false; }
bool KCommand::isCustomWidget() const { return false; }
bool KCommand::isExtensible() const { return false; }
void KCommand::update() {}
void KCommand::instantUpdate() { update(); }
int KCommand::count() const { return 0; }
KCommand* KCommand::subCommand(int) const { return nullptr; }
int KCommand::indexOf(KCommand*) const { return -1; }
KCommand* KCommand::clone(QObject*) const { return nullptr; }
void KCommand::raise() {}
void KCommand::reset() {}
const tagTavCmdItem* KCommand::tavCmd() const { return nullptr; }
void KCommand::syncCommandInfo() { emit changed(); }

void KCommand::trigger()
{
    // onTrigger() must not delete this command, because triggered() is emitted on it afterwards.
    onTrigger();
    emit triggered();
}

void KCommand::onTrigger() {}
QWidget* KCommand::createPocketWidget(QWidget*) { return nullptr; }
QWidget* KCommand::createInlineWidget(QWidget*) { return nullptr; }
QWidget* KCommand::createExtendedWidget(QWidget*) { return nullptr; }
void KCommand::setMacroAction(const QString&) {}

bool KCommand::event(QEvent* e)
{
    if (e->type() == QEvent::DynamicPropertyChange) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName();
        // setProperty() bypasses the setters, so this event is what tells listeners that the
        // effective state may differ.
        if (name == "forcevisible" || name == "forceenabled")
            emit changed();
    }
    return QObject::event(e);
}
