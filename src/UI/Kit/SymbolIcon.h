#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QPainter;

// The small line symbols of the main window (film strip, warning triangle, speaker, …), named
// as the views name them ("film", "exclamationmark.triangle.fill", …) and drawn with the painter
// so that they look the same on every desktop, whatever icon theme is installed.
//
// A symbol is drawn in a square of its point size, in one colour, sharp at any device pixel
// ratio. An unknown name draws nothing and gives a null pixmap and icon.
//
// Main thread only (painting on pixmaps).
class SymbolIcon {
public:
    static QStringList knownNames();
    static bool isKnown(const QString& name);

    static QPixmap pixmap(const QString& name, double pointSize, const QColor& color,
                          double devicePixelRatio = 1.0);
    static QIcon icon(const QString& name, double pointSize, const QColor& color);
    // Draws the symbol into the square of side `size` at the painter's origin.
    static void draw(QPainter& painter, const QString& name, double size, const QColor& color);
};
