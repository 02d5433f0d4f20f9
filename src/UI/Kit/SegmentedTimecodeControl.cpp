/*
 * Joins the timecode state, which holds the digits and the selected group, to four group fields
 * and to the application's keyboard. Clicks, wheel steps and keys go into m_state first, and the
 * fields are then shown again from it. While it takes keys, the control filters the events of the
 * whole application, and s_keyboardOwner names the one control doing so. Taking over ends the
 * previous owner's filter; losing the focus, being hidden and being destroyed end the control's
 * own.
 */
#include "UI/Kit/SegmentedTimecodeControl.h"

#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/TimecodeGroupField.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>

// Clears itself when the control is destroyed, so keyboardOwner() gives null and not a dangling
// pointer.
QPointer<SegmentedTimecodeControl> SegmentedTimecodeControl::s_keyboardOwner;

SegmentedTimecodeState::Services SegmentedTimecodeControl::applicationServices() {
    SegmentedTimecodeState::Services services;
    services.readClipboard = []() -> std::optional<QString> {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // A clipboard without text, such as one holding only an image, gives nullopt, which stays
        // distinct from an empty text.
        if (data == nullptr || !data->hasText()) {
            return std::nullopt;
        }
        return data->text();
    };
    services.writeClipboard = [](const QString& text) {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(text);
    };
    services.beep = [] { QApplication::beep(); };
    return services;
}

SegmentedTimecodeControl::SegmentedTimecodeControl(QWidget* parent)
    : SegmentedTimecodeControl(applicationServices(), parent) {}

SegmentedTimecodeControl::SegmentedTimecodeControl(SegmentedTimecodeState::Services services,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_state(std::move(services))
    , m_textColour(ChromeColors::primary())
    , m_placeholderColour(ChromeColors::tertiary()) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Video Start Timecode"));
    setFixedSize(sizeHint());
    // Sized in pixels, like the entry's fixed 112 × 18: a point size grows with the desktop's
    // dots per inch and pushed the digits out of their fields.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    row->addStretch(1);
    static const std::array<const char*, 4> names{"Hours", "Minutes", "Seconds", "Frames"};
    for (int group = 0; group < SegmentedTimecodeState::groupCount; ++group) {
        auto* field = new TimecodeGroupField(group, *this);
        field->setFont(font);
        field->setAccessibleName(QString::fromLatin1(names[group]));
        m_fields[group] = field;
        row->addWidget(field);
        if (group < SegmentedTimecodeState::groupCount - 1) {
            auto* colon = new QLabel(QStringLiteral(":"), this);
            colon->setFont(font);
            colon->setAlignment(Qt::AlignCenter);
            ChromeColors::setTextColor(*colon, m_textColour);
            m_colons.push_back(colon);
            row->addWidget(colon);
        }
    }
    row->addStretch(1);
    // Set once every field exists, because activated() goes through m_fields to move the
    // highlight.
    m_state.onActivate = [this](int) { activated(); };
    updateFieldDisplays();
    updateSelectionHighlight(false);
}

SegmentedTimecodeControl::~SegmentedTimecodeControl() {
    // Stops the filter while the members it reads still exist.
    endInterceptingKeys();
}

SegmentedTimecodeControl* SegmentedTimecodeControl::keyboardOwner() {
    return s_keyboardOwner.data();
}

void SegmentedTimecodeControl::setTextColours(const QColor& text, const QColor& placeholder) {
    m_textColour = text;
    m_placeholderColour = placeholder;
    for (QLabel* colon : m_colons) {
        ChromeColors::setTextColor(*colon, m_textColour);
    }
    updateSelectionHighlight(std::nullopt);
}

void SegmentedTimecodeControl::setFrameBase(int frameBase) {
    // Zero and negative bases become 1, so the state is never given a base below one frame.
    m_state.frameBase = std::max(frameBase, 1);
}

void SegmentedTimecodeControl::setOnValueChange(
    std::function<void(const QString& text)> onValueChange) {
    m_state.onValueChange = std::move(onValueChange);
}

void SegmentedTimecodeControl::setTimecode(const QString& text) {
    m_state.setTimecode(text);
    updateFieldDisplays();
}

void SegmentedTimecodeControl::groupClicked(int group) {
    m_state.mouseDown(group);
    updateFieldDisplays();
}

void SegmentedTimecodeControl::groupScrolled(int group, double deltaY, bool precise) {
    m_state.scroll(group, deltaY, precise);
    updateFieldDisplays();
}

// Puts a Qt key event into the state's own terms, for both the filter and keyPressEvent. Ctrl
// becomes command, Alt option and Meta control; on a Mac, Qt reports the Command key as
// ControlModifier by default, so the same mapping fits there. A key outside the switch leaves
// input.key as it was initialised and is known by its characters alone.
SegmentedTimecodeState::KeyInput SegmentedTimecodeControl::keyInput(const QKeyEvent& event) {
    using Key = SegmentedTimecodeState::Key;
    SegmentedTimecodeState::KeyInput input;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    input.command = modifiers.testFlag(Qt::ControlModifier);
    input.option = modifiers.testFlag(Qt::AltModifier);
    input.control = modifiers.testFlag(Qt::MetaModifier);
    input.shift = modifiers.testFlag(Qt::ShiftModifier);
    switch (event.key()) {
    case Qt::Key_Tab:
        input.key = Key::tab;
        break;
    case Qt::Key_Backtab:
        // Qt delivers Shift+Tab as a key of its own, so it is turned back into Tab with shift set.
        input.key = Key::tab;
        input.shift = true;
        break;
    case Qt::Key_Left:
        input.key = Key::left;
        break;
    case Qt::Key_Right:
        input.key = Key::right;
        break;
    case Qt::Key_Backspace:
        input.key = Key::deleteBackward;
        break;
    case Qt::Key_Delete:
        input.key = Key::deleteForward;
        break;
    case Qt::Key_Down:
        input.key = Key::down;
        break;
    case Qt::Key_Up:
        input.key = Key::up;
        break;
    default:
        break;
    }
    // With Ctrl held the event's text is a control character; the key names the letter.
    if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) {
        // Key_V lies 21 after Key_A, which gives "v". A shifted letter comes out in lower case
        // too; only input.shift tells the two apart.
        input.characters = QChar(u'a' + (event.key() - Qt::Key_A));
    } else {
        input.characters = event.text();
    }
    return input;
}

// Sees the events of every object in the application while installed, so it lets everything go
// that is not a key this control would handle while visible and focused in its window. A handled
// key comes twice: first as a ShortcutOverride, which is only claimed, then as the KeyPress that
// changes the state.
bool SegmentedTimecodeControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    // The cast holds because both event types let through above are QKeyEvents.
    const auto& key = static_cast<QKeyEvent&>(*event);
    if (!isVisible() || !window()->isVisible() || !isFirstResponder() ||
        !SegmentedTimecodeState::handles(keyInput(key))) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed, so that no shortcut takes it; the key press follows.
        event->accept();
        return true;
    }
    m_state.keyDown(keyInput(key));
    updateFieldDisplays();
    // Consumed here, so the press does not reach keyPressEvent and count a second time.
    return true;
}

// Receives the presses that the filter let go, or all of them while the filter is not installed. A
// key that the state refuses goes to QWidget, which ignores it so that it can travel on to the
// parent.
void SegmentedTimecodeControl::keyPressEvent(QKeyEvent* event) {
    // Tab keeps to the groups; Ctrl+Tab and Ctrl+Shift+Tab are the way out, as in every control
    // that keeps Tab for itself.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    // Tested before the state sees the key. When there is no other widget to move to, the press
    // falls through to the state like any other.
    if (tab && event->modifiers().testFlag(Qt::ControlModifier)) {
        const bool backward =
            event->key() == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier);
        if (focusNextPrevChild(!backward)) {
            event->accept();
            return;
        }
    }
    if (!m_state.keyDown(keyInput(*event))) {
        QWidget::keyPressEvent(event);
        return;
    }
    updateFieldDisplays();
}

void SegmentedTimecodeControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Keys are captured whenever the control has the keyboard, however it got it: a Tab from
    // the field before it, or the window taken up again after another one had the keyboard.
    // Otherwise Tab would move the focus on before the control saw it.
    if (isVisible()) {
        beginInterceptingKeys();
    }
    updateSelectionHighlight(std::nullopt);
}

void SegmentedTimecodeControl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    endInterceptingKeys();
    // An explicit false, because isFirstResponder() can still be true here: a window that loses
    // the keyboard keeps its own focus widget.
    updateSelectionHighlight(false);
}

void SegmentedTimecodeControl::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    endInterceptingKeys();
}

// In an active window setFocus already leads to focusInEvent and starts the filter, and the second
// start below changes nothing. In an inactive window no focus event comes yet, so the direct call
// is what starts it.
void SegmentedTimecodeControl::activated() {
    if (isVisible()) {
        setFocus(Qt::OtherFocusReason);
    }
    beginInterceptingKeys();
    updateSelectionHighlight(std::nullopt);
}

// Safe to repeat: m_isIntercepting keeps the filter from being installed again.
void SegmentedTimecodeControl::beginInterceptingKeys() {
    if (s_keyboardOwner && s_keyboardOwner != this) {
        // Must come before the assignment below, since ending the old owner also clears
        // s_keyboardOwner.
        s_keyboardOwner->endInterceptingKeys();
    }
    s_keyboardOwner = this;
    if (!m_isIntercepting) {
        qApp->installEventFilter(this);
        m_isIntercepting = true;
    }
}

void SegmentedTimecodeControl::endInterceptingKeys() {
    if (m_isIntercepting) {
        qApp->removeEventFilter(this);
        m_isIntercepting = false;
    }
    // Only the owner clears the entry. A control that gets its focus-out after another has taken
    // over leaves the new owner in place.
    if (s_keyboardOwner == this) {
        s_keyboardOwner = nullptr;
    }
}

bool SegmentedTimecodeControl::isFirstResponder() const {
    // The window's remembered focus widget, which, unlike hasFocus(), also counts while the window
    // is inactive.
    return window()->focusWidget() == this;
}

void SegmentedTimecodeControl::updateFieldDisplays() {
    for (int group = 0; group < SegmentedTimecodeState::groupCount; ++group) {
        // Hands each field its own selected flag back, so new digits leave the highlight where it
        // is; updateSelectionHighlight is what moves it.
        m_fields[group]->show(m_state.displayText(group), m_state.isEmpty(),
                              m_fields[group]->isSelected());
    }
}

void SegmentedTimecodeControl::updateSelectionHighlight(std::optional<bool> isFocused) {
    // Without a value the window is asked for its focus; a given value overrides that answer.
    // Without focus no group is highlighted, though the state keeps its selected group.
    const bool focus = isFocused.value_or(isFirstResponder());
    for (int group = 0; group < SegmentedTimecodeState::groupCount; ++group) {
        m_fields[group]->show(m_state.displayText(group), m_state.isEmpty(),
                              focus && group == m_state.selectedGroup());
    }
}
