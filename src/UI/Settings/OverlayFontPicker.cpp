#include "UI/Settings/OverlayFontPicker.h"

#include "Platform/FontNameTable.h"
#include "Platform/SystemFontLookup.h"
#include "UI/Kit/WindowOwner.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QPointer>
#include <QRawFont>
#include <QSignalBlocker>
#include <memory>

namespace {

constexpr int shownPointSize = 24;

std::unique_ptr<OverlayFontPicker>& activeSlot() {
    static std::unique_ptr<OverlayFontPicker> picker;
    return picker;
}

QFont systemFontAtShownSize() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(shownPointSize);
    return font;
}

QFont shownFont(const std::optional<OverlayFontSource>& current) {
    if (current) {
        if (const auto* system = current->asSystem()) {
            if (const auto face = SystemFontLookup::byPostScriptName(system->postScriptName)) {
                return QFontDatabase::font(face->family, face->style, shownPointSize);
            }
        }
    }
    QFont font = systemFontAtShownSize();
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

OverlayFontPicker* OverlayFontPicker::active() {
    return activeSlot().get();
}

QFontDialog* OverlayFontPicker::fontPanel() {
    // Held weakly: the application deletes its remaining windows when it ends.
    static QPointer<QFontDialog> panel;
    if (!panel) {
        panel = new QFontDialog();
        panel->setModal(false);
        QObject::connect(panel, &QFontDialog::currentFontChanged, panel, [] {
            if (OverlayFontPicker* picker = active()) {
                picker->changeFont(fontPanel());
            }
        });
    }
    return panel;
}

void OverlayFontPicker::presentSystemFontPanel(const std::optional<OverlayFontSource>& current,
                                               OnChange onChange) {
    auto picker = std::make_unique<OverlayFontPicker>();
    picker->onChange = std::move(onChange);
    activeSlot() = std::move(picker);

    QFontDialog* panel = fontPanel();
    // Over the window it was asked from (the settings window), which the desktop keeps over the
    // main window: a panel of its own would go under a main window that floats.
    if (!panel->isVisible()) {
        WindowOwner::belongTo(*panel, WindowOwner::forTheActiveWindow());
    }
    {
        // Showing the current face is not a choice of the user's.
        const QSignalBlocker quiet(panel);
        panel->setCurrentFont(shownFont(current));
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void OverlayFontPicker::changeFont(QObject* sender) {
    QFontDialog* panel = fontPanel();
    if (sender == nullptr || sender != panel) {
        return;
    }
    // The chosen family and style, at the size the dialog shows rather than the one typed.
    QFont chosen = panel->currentFont();
    chosen.setPointSize(shownPointSize);
    chosen.setStyleStrategy(QFont::NoFontMerging);
    const auto name = FontNameTable::postScriptName(QRawFont::fromFont(chosen));
    if (name && onChange) {
        onChange(OverlayFontSource::system(*name));
    }
}

QString OverlayFontPicker::fontFileFilter() {
    // A file from another system is often named in upper case; the dialog matches by case.
    QStringList patterns;
    for (const char* extension : {"ttf", "otf", "ttc"}) {
        const QString lower = QString::fromLatin1(extension);
        patterns << QStringLiteral("*.") + lower << QStringLiteral("*.") + lower.toUpper();
    }
    return QStringLiteral("Fonts (") + patterns.join(u' ') + u')';
}

std::optional<OverlayFontSource>
OverlayFontPicker::chooseFontFile(const QString& message, const FileBookmark::Calls& calls) {
    QFileDialog dialog(WindowOwner::forTheActiveWindow());
    dialog.setWindowTitle(message);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(fontFileFilter());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString path = dialog.selectedFiles().front();
    auto bookmark = calls.create(path, FileBookmark::CreationOption::withSecurityScope);
    if (!bookmark) {
        bookmark = calls.create(path, FileBookmark::CreationOption::none);
    }
    if (!bookmark) {
        return std::nullopt;
    }
    return OverlayFontSource::file(*bookmark);
}
