#pragma once

#include <QColor>
#include <QPalette>

// The palettes a desktop hands the program, for tours and tests that run it under a scheme other
// than the toolkit's own light one.
namespace DesktopPalettes {

// A dark desktop as GNOME's dark theme paints it: a dark grey window and page, a deep blue
// accent that reads as a selection but not as text on the page.
inline QPalette dark() {
    const QColor window(0x35, 0x35, 0x35);
    const QColor text(0xee, 0xee, 0xec);
    const QColor base(0x2d, 0x2d, 0x2d);
    QPalette palette(text, window, window.lighter(130), window.darker(160), window.darker(120),
                     text, Qt::white, base, window);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x78, 0xae, 0xed));
    palette.setColor(QPalette::LinkVisited, QColor(0xc0, 0x61, 0xcb));
    palette.setColor(QPalette::PlaceholderText, QColor(0x91, 0x91, 0x90));
    palette.setColor(QPalette::ToolTipBase, QColor(0x1c, 0x1c, 0x1c));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x91, 0x91, 0x90));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x91, 0x91, 0x90));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x91, 0x91, 0x90));
    return palette;
}

} // namespace DesktopPalettes
