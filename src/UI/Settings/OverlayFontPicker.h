#pragma once

#include "Overlay/OverlayFontSource.h"
#include "Platform/FileBookmark.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QFontDialog;

// The bridge between the settings window and Qt's font choosers: the one font dialog of the
// process, whose choice comes back as an installed face's PostScript name, and a file dialog
// for font files, whose choice comes back as a bookmark.
class OverlayFontPicker : public QObject {
    Q_OBJECT

public:
    using OnChange = std::function<void(const OverlayFontSource&)>;

    OnChange onChange;

    // The picker the font dialog reports to, from one presentSystemFontPanel call to the next
    // (closing the dialog does not clear it); none before the first call.
    static OverlayFontPicker* active();

    // The process's font dialog: non-modal, made at the first call and kept.
    static QFontDialog* fontPanel();

    // Makes a new active picker that reports to onChange, shows the current system face (or the
    // system font, semibold, when there is none) at 24 points and brings the dialog to the front.
    // Returns at once.
    static void presentSystemFontPanel(const std::optional<OverlayFontSource>& current,
                                       OnChange onChange);

    // The dialog's change: reports the face now chosen in it as a system source. Anything but
    // the font dialog as sender is ignored.
    void changeFont(QObject* sender);

    // The file dialog's filter: every font file extension in lower and upper case.
    static QString fontFileFilter();
    // A modal file dialog for "ttf", "otf" and "ttc" files titled with the message; the chosen
    // file as a bookmark (a plain one when a scoped one cannot be made). None when cancelled or
    // when no bookmark can be made. The file itself is not checked here.
    static std::optional<OverlayFontSource>
    chooseFontFile(const QString& message,
                   const FileBookmark::Calls& calls = FileBookmark::system());
};
