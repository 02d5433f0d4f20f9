/*
 * Checks a control bar widget against a real application model: tests push timelines, HUI traffic,
 * settings or clicks in at one end and read labels, icon colours, tooltips, geometry or painted
 * pixels at the other. A test that needs a live bar builds a Harness first and then a Bar on top
 * of it, which shows the bar and waits until it is on screen. Changes usually go through the model
 * so that its notifications to the bar are tested too, while a few tests set a state on the bar
 * directly or call its static helpers with plain values. Clicks are checked in the opposite
 * direction, by looking at what they wrote into the model. Expected texts are literal in both
 * languages, so rewording a label means changing them here.
 */
#include "UI/MainWindow/ControlBar.h"

#include "UI/Kit/SegmentedTimecodeControl.h"
#include "UI/Kit/TimecodeGroupField.h"

#include "Model/AppModelTestSupport.h"
#include "Playback/PictureTransitionController.h"
#include "Timeline/TimelineTestSupport.h"
#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/PlainIconButton.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/MainWindow/HUDStatusLine.h"
#include "UI/Settings/PictureSettingsSection.h"
#include "UI/Settings/SettingFootnote.h"
#include "support/QStringPrinting.h"
#include "support/ScreenText.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace TimelineTestSupport;
using Popover = ControlBar::Popover;

namespace {

// The length is written as 3725 * 25 ticks of 1/25 s, which gives 3725 s and falls exactly on a
// frame at 25 fps. The file name holds a space and parentheses so that a title cut at the wrong
// place would show. Passing nullopt gives a movie whose codec is unknown.
MediaInfo movie(std::optional<QString> codec) {
    MediaInfo info = mediaInfo(FrameRate::fps25(), MediaTime(3725 * 25, 25));
    info.url = QStringLiteral("/movies/Reel 1 (final).mov");
    info.codec = std::move(codec);
    return info;
}

// Ties a shown bar to the harness's model. The model is held by reference, so the Harness has to
// be declared before the Bar and outlive it. The language callback captures this, so a Bar must
// stay at the address where it was built and must not be copied or moved.
struct Bar {
    explicit Bar(Harness& h)
        : model(h.make())
        , bar({model.dawInput(), model.timelineEditor(), model.settings(), model.mainWindow(),
               model.projectDocument(), model.movieIntake(), model.playerEngine(),
               model.pictureTransition(), model.waveformController()},
              [this] { return language; }) {
        // Sized before it is shown, so that the first layout already has the width the tests start
        // from.
        bar.resize(1500, 60);
        bar.show();
        // Tests grab pixels and compare places on screen, which needs an exposed window. The check
        // is a non-fatal EXPECT because gtest's ASSERT macros return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }
    // The bar fetches the language through its callback, so the member has to change before
    // updateTexts() runs; the other way round the bar would write the old language again.
    void speak(AppLanguage spoken) {
        language = spoken;
        bar.updateTexts();
    }
    AppModel& model;
    // Declared ahead of bar on purpose: members are initialised in order of declaration, so the
    // callback already has a valid value to return if the bar asks for the language while it is
    // being constructed.
    AppLanguage language = AppLanguage::english;
    ControlBar bar;
};

// The colour a widget paints at its centre.
QColor centreColour(QWidget& widget) {
    // The centre is taken from the grabbed image and not from the widget's size, because on a
    // scaled display the image has more pixels than the widget has logical units.
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The colour of the most opaque pixel of the button's icon: the symbol's ink.
QColor inkColour(const PlainIconButton& button) {
    // ARGB32 stores colours not multiplied by alpha, so a pixel's colour can be read as it is. The
    // most opaque pixel is used because antialiased edges are faint and their colour suffers from
    // rounding.
    const QImage image =
        button.icon().pixmap(button.iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
    // Starts fully transparent, so that the first pixel with any alpha replaces it. An icon with
    // nothing drawn gives this transparent black back, and rgb() then reads as plain black, which
    // a comparison with a chrome colour reports.
    QColor ink(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Strictly greater: among equally opaque pixels the first one in reading order is
            // kept.
            if (image.pixelColor(x, y).alpha() > ink.alpha()) {
                ink = image.pixelColor(x, y);
            }
        }
    }
    return ink;
}

// Reads the colour the palette names and not what is painted, which is enough to tell which letter
// is highlighted.
QColor textColour(const QLabel& label) {
    return label.palette().color(QPalette::WindowText);
}

// Slot P holds a (labelled "Cut 1"), b and c, in that order.
struct ThreeVersions {
    // Each version is ten seconds long at 25 fps; the overlap test counts on that length.
    PictureVersion a = inspected(QStringLiteral("a"), FrameRate::fps25(), 10);
    PictureVersion b = inspected(QStringLiteral("b"), FrameRate::fps25(), 10);
    PictureVersion c = inspected(QStringLiteral("c"), FrameRate::fps25(), 10);

    // The blanks around the label are deliberate: the compare tooltip has to show "Cut 1" without
    // them. The other two versions keep no label of their own, so they are shown by file name.
    ThreeVersions() { a.label = QStringLiteral("  Cut 1 "); }

    // The version order is fixed as a, b, c whichever ids are passed, so a test can make a later
    // version the active one and check that the letters follow the list. Passing nullopt for
    // compare gives a slot whose A/B switch is not armed.
    PictureSlot slot(const QUuid& active, std::optional<QUuid> compare) const {
        return PictureSlot::make(std::nullopt, std::nullopt, QStringLiteral("01:00:00:00"), true,
                                 false, false, {a, b, c}, active, compare);
    }
};

} // namespace

TEST(ControlBarTest, WithoutAMovieTheBarSaysSoAndThePictureButtonWaits) {
    Harness h;
    Bar b(h);
    EXPECT_EQ(b.bar.titleText(), QStringLiteral("No video selected"));
    // isVisibleTo() asks whether the label would show if the bar did, so the answer depends on the
    // label's own hidden state and not on that of the window.
    EXPECT_FALSE(b.bar.detailLabel().isVisibleTo(&b.bar));
    EXPECT_EQ(b.bar.frameRateLabel().text(), QStringLiteral("—"));
    EXPECT_FALSE(b.bar.pictureButton().isEnabled());
    EXPECT_EQ(b.bar.pictureButton().symbolName(), QStringLiteral("rectangle.slash"));
    EXPECT_EQ(b.bar.pictureButton().symbolColor(), ChromeColors::primary());
    b.speak(AppLanguage::russian);
    EXPECT_EQ(b.bar.titleText(), QStringLiteral("Видео не выбрано"));

    // Turned off at launch: red, and a click does nothing until a movie is loaded.
    b.model.pictureTransition().turnPictureOff(PictureOffAnimationStyle::instant);
    EXPECT_EQ(b.bar.pictureButton().symbolName(), QStringLiteral("rectangle.fill"));
    EXPECT_EQ(b.bar.pictureButton().symbolColor(), ChromeColors::red());
    EXPECT_FALSE(b.bar.pictureButton().isEnabled());
    // click() on a disabled button emits nothing, so the picture has to be still off afterwards.
    // Were the button enabled here, the click would switch the picture back on with no movie to
    // show.
    b.bar.pictureButton().click();
    EXPECT_FALSE(b.model.pictureTransition().pictureOutputEnabled());

    showFocusedPicture(b.model, movie(QStringLiteral("avc1")));
    EXPECT_TRUE(b.bar.pictureButton().isEnabled());
}

TEST(ControlBarTest, TheTitleNamesTheFileAndDescribesTheMovie) {
    struct Case {
        // Without a codec the separator in front of it has to go as well, so that the line does
        // not end in a dangling bullet.
        std::optional<QString> codec;
        const char* detail;
    };
    // 3725 s is 1 h 2 min 5 s.
    const Case cases[] = {
        {QStringLiteral("apcn"), "1920 × 1080  •  01:02:05  •  apcn"},
        {std::nullopt, "1920 × 1080  •  01:02:05"},
    };
    Harness h;
    Bar b(h);
    for (const Case& c : cases) {
        showFocusedPicture(b.model, movie(c.codec));
        EXPECT_EQ(b.bar.titleText(), QStringLiteral("Reel 1 (final).mov"));
        EXPECT_TRUE(b.bar.detailLabel().isVisibleTo(&b.bar));
        EXPECT_EQ(b.bar.detailLabel().text(), QString::fromUtf8(c.detail));
        // The expected rate comes from shortName() and not from a literal, so this checks that the
        // bar uses that form and leaves its wording to FrameRate.
        EXPECT_EQ(b.bar.frameRateLabel().text(), FrameRate::fps25().shortName());
    }
    // At the least width of one row, with the status line's widest steady line up (the
    // analysis at 100 %), the title block has its least width: the description is shortened at
    // its end with an ellipsis rather than cut, and points to itself whole.
    showFocusedPicture(b.model, movie(QStringLiteral("apcn")));
    b.bar.setWaveformState(WaveformAnalysisState::analyzing(1.0));
    b.bar.resize(b.bar.oneRowWidth(), b.bar.height());
    // Layout changes are delivered as posted events, so the widths and the shortened text are up
    // to date only after the queue has been worked off.
    QCoreApplication::processEvents();
    // Fatal, because in two rows the title block would have other space to fill and the checks
    // below would say nothing about the tightest single row.
    ASSERT_FALSE(b.bar.isTwoRows());
    QLabel& detail = b.bar.detailLabel();
    EXPECT_TRUE(detail.text().endsWith(u'…')) << detail.text().toStdString();
    // Ending in an ellipsis is not sufficient: the shortened text also has to fit the label, or
    // its end would be clipped when painted.
    EXPECT_LE(detail.fontMetrics().horizontalAdvance(detail.text()), detail.contentsRect().width());
    EXPECT_EQ(detail.toolTip(), QString::fromUtf8(cases[0].detail));
    // Takes the movie away again, so the way back to the empty state is checked on a bar that has
    // already shown a description.
    showFocusedPicture(b.model, std::nullopt);
    EXPECT_FALSE(b.bar.detailLabel().isVisibleTo(&b.bar));
    EXPECT_EQ(b.bar.frameRateLabel().text(), QStringLiteral("—"));
}

// Below the width of one row the controls from the start timecode on take a second row; down to
// the bar's least width no item is laid over another or outside the bar, in either language.
TEST(ControlBarTest, ANarrowBarTakesASecondRowAndNeverLaysAnItemOverAnother) {
    Harness h;
    Bar b(h);
    showFocusedPicture(b.model, movie(QStringLiteral("avc1")));
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::russian}) {
        b.speak(language);
        // The new texts' sizes are laid out.
        QCoreApplication::processEvents();
        // Asked again for each language, since the texts' widths decide how much room one row
        // needs.
        const int oneRow = b.bar.oneRowWidth();
        const QSize least = b.bar.leastSize();
        // If the least width were not below the one-row width, the list of widths would never
        // reach the second row by way of the least width.
        ASSERT_LT(least.width(), oneRow);
        // The change of layout lies exactly between oneRow and oneRow - 1: at oneRow itself
        // everything still has to fit in one row, and one pixel less has to bring the second.
        for (const int width : {oneRow + 200, oneRow, oneRow - 1, least.width()}) {
            b.bar.resize(width, least.height());
            QCoreApplication::processEvents();
            EXPECT_EQ(b.bar.isTwoRows(), width < oneRow) << width;
            std::vector<QRect> items;
            // The casts give the braced list a single element type; with the differing widget
            // classes the loop could not deduce one.
            for (QWidget* widget : {static_cast<QWidget*>(&b.bar.nameLabel()),
                                    static_cast<QWidget*>(&b.bar.chooseVideoButton()),
                                    static_cast<QWidget*>(&b.bar.titleLabel()),
                                    static_cast<QWidget*>(&b.bar.startTimecodeField()),
                                    static_cast<QWidget*>(&b.bar.resetStartButton()),
                                    static_cast<QWidget*>(&b.bar.startFromDAWButton()),
                                    static_cast<QWidget*>(&b.bar.frameRateLabel()),
                                    static_cast<QWidget*>(&b.bar.huiLabel()),
                                    static_cast<QWidget*>(&b.bar.pictureButton())}) {
                // Items may sit in nested containers, so their positions are mapped into the bar's
                // coordinates before they are compared with one another.
                const QRect rect(widget->mapTo(&b.bar, QPoint(0, 0)), widget->size());
                EXPECT_TRUE(b.bar.rect().contains(rect)) << width;
                // An item squeezed below its minimum hint would pass the overlap check and still
                // show cut contents.
                EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << width;
                // Comparing with the items gathered so far covers each pair once: nine items make
                // 36 pairs.
                for (const QRect& other : items) {
                    EXPECT_FALSE(rect.intersects(other)) << width;
                }
                items.push_back(rect);
            }
        }
    }
}

TEST(ControlBarTest, TheHUILightShowsWhatTheDAWSends) {
    struct Case {
        const char* name;
        // Feeds the traffic after the bar exists, so the light has to react to a change and not
        // merely read the state at construction.
        std::function<void(Harness&)> traffic;
        QColor colour;
        const char* english;
        const char* russian;
    };
    // The time display case sends a ping first and the display 40 ms later, so green also has to
    // win over the orange that the ping alone would give.
    const Case cases[] = {
        {"silence", [](Harness&) {}, ChromeColors::gray(), "No signal", "Нет сигнала"},
        {"pings only", [](Harness& h) { h.accept(ping, 10 * s); }, ChromeColors::orange(),
         "Ping only", "Только ping"},
        {"time display",
         [](Harness& h) {
             h.accept(ping, 10 * s);
             h.accept(timeDisplay("01:00:00:00"), 10 * s + 40 * ms);
         },
         ChromeColors::green(), "HUI", "HUI"},
    };
    for (const Case& c : cases) {
        // A fresh harness for each case, since traffic accepted in one case would otherwise still
        // count in the next.
        Harness h;
        Bar b(h);
        c.traffic(h);
        for (const auto& [language, text] : {std::pair{AppLanguage::english, c.english},
                                             std::pair{AppLanguage::russian, c.russian}}) {
            b.speak(language);
            EXPECT_EQ(b.bar.huiLabel().text(), QString::fromUtf8(text)) << c.name;
            // The static function is asked with the model's current state and has to agree with
            // what the label shows, so that the text shown and the rule behind it cannot drift
            // apart.
            EXPECT_EQ(ControlBar::huiStatus(b.model.dawInput().huiConnectionState(),
                                            b.model.dawInput().isConnected(), true, language),
                      (ControlBar::HUIStatus{c.colour, QString::fromUtf8(text)}))
                << c.name;
        }
        // Compared by rgb(), which leaves alpha out; the dot is read from painted pixels, so this
        // also covers its drawing.
        EXPECT_EQ(centreColour(b.bar.huiDot()).rgb(), c.colour.rgb()) << c.name;
    }
    // Without MIDI ports (no MIDI system at start) no DAW can connect: the light says so, in red,
    // whatever reaches it.
    Harness h;
    Bar b(h);
    b.model.dawInput().setHasMidiPorts(false);
    for (const auto& [language, text] : {std::pair{AppLanguage::english, "No MIDI ports"},
                                         std::pair{AppLanguage::russian, "Нет портов MIDI"}}) {
        b.speak(language);
        EXPECT_EQ(b.bar.huiLabel().text(), QString::fromUtf8(text));
        // These texts are longer than "HUI", so the label is checked for room as well as for
        // content.
        EXPECT_GE(b.bar.huiLabel().width(),
                  b.bar.huiLabel().fontMetrics().horizontalAdvance(QString::fromUtf8(text)));
    }
    EXPECT_EQ(centreColour(b.bar.huiDot()).rgb(), ChromeColors::red().rgb());
}

// The bar holds still: whatever the HUI light says and whether the A/B switch shows, every
// button stays where it was, in either language, so that a click lands where it was aimed.
TEST(ControlBarTest, TheButtonsStayInPlaceWhateverTheStatusSaysAndWhetherTheSwitchShows) {
    Harness h;
    Bar b(h);
    // Buttons without a handler or panel factory stay hidden, so they are all given one here;
    // otherwise the test would watch places where nothing is shown.
    b.bar.setHelpHandler([](AppLanguage) {});
    b.bar.setSettingsHandler([](AppLanguage) {});
    for (const Popover kind :
         {Popover::slotList, Popover::pictureControls, Popover::videoAudio, Popover::waveform}) {
        b.bar.setPopoverFactory(kind, [](AppLanguage) { return new QLabel(QStringLiteral("x")); });
    }
    const ThreeVersions v;
    showFocusedPicture(b.model, movie(QStringLiteral("apcn")));
    // Collects the rectangles in bar coordinates after pending layout work is done. findChildren()
    // does not look at visibility, so a hidden button counts too and must keep its place.
    const auto places = [&] {
        QCoreApplication::processEvents();
        std::vector<QRect> shown;
        for (const QWidget* button : b.bar.findChildren<QAbstractButton*>()) {
            shown.emplace_back(button->mapTo(&b.bar, QPoint(0, 0)), button->size());
        }
        shown.emplace_back(b.bar.huiDot().mapTo(&b.bar, QPoint(0, 0)), b.bar.huiDot().size());
        return shown;
    };
    // The steps run in order on one bar and are not undone: ping, time display, A/B armed, A/B
    // unarmed. The empty first step checks that taking the measurements twice gives the same
    // result. The second language starts from what the first pass left behind.
    const std::vector<std::function<void()>> states{
        [] {},
        [&] { h.accept(ping, 10 * s); },
        [&] { h.accept(timeDisplay("01:00:00:00"), 10 * s + 40 * ms); },
        [&] { publishTimeline(b.model, timeline({v.slot(v.a.id, v.b.id)})); },
        [&] { publishTimeline(b.model, timeline({v.slot(v.a.id, std::nullopt)})); },
    };
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::russian}) {
        b.speak(language);
        // The reference is taken once per language, because texts of another length may place the
        // buttons elsewhere; within a language nothing may move.
        const std::vector<QRect> first = places();
        for (size_t i = 0; i < states.size(); ++i) {
            states[i]();
            EXPECT_EQ(places(), first)
                << "state " << i << " " << b.bar.huiLabel().text().toStdString()
                << (b.bar.compareButton().isVisible() ? " with A/B" : "");
        }
    }
}

TEST(ControlBarTest, TheCompareSwitchShowsWhileArmedAndHighlightsThePlayingLetter) {
    Harness h;
    Bar b(h);
    const ThreeVersions v;
    EXPECT_FALSE(b.bar.compareButton().isVisibleTo(&b.bar));

    publishTimeline(b.model, timeline({v.slot(v.a.id, v.b.id)}));
    // Fatal, since the colours below mean something only if the model itself considers the
    // comparison armed.
    ASSERT_TRUE(b.model.timelineEditor().isCompareArmedInPictureSlot());
    EXPECT_TRUE(b.bar.compareButton().isVisibleTo(&b.bar));
    EXPECT_EQ(textColour(b.bar.compareLetterA()), ChromeColors::accent());
    EXPECT_EQ(textColour(b.bar.compareSeparator()), ChromeColors::secondary());
    EXPECT_EQ(textColour(b.bar.compareLetterB()), ChromeColors::primary());
    // Version a appears by its label with the blanks trimmed, b by its file name because it has no
    // label.
    const QString english = QStringLiteral("A: Cut 1  ·  B: b.mov  —  switch with Ctrl+Alt+A");
    EXPECT_EQ(b.bar.compareButton().toolTip(), english);

    // A switch moves the highlight; the letters stay with their versions.
    b.bar.compareButton().click();
    // The click has to reach the model: the version that was being compared becomes the active
    // one.
    EXPECT_EQ(b.model.timelineEditor().timeline().items.front().activeVersionID, v.b.id);
    // Exactly one line, so a click that was handled twice would be noticed even though two
    // switches cancel out on screen. The origin recorded in it sets this button apart as the
    // source.
    ASSERT_EQ(h.logLinesStartingWith("slot compare switched").size(), 1);
    EXPECT_TRUE(
        h.logLinesStartingWith("slot compare switched").front().contains("origin=hud_button"));
    EXPECT_EQ(textColour(b.bar.compareLetterA()), ChromeColors::primary());
    EXPECT_EQ(textColour(b.bar.compareLetterB()), ChromeColors::accent());
    // The tooltip is the same as before the click, because A and B are tied to the list order and
    // not to which version plays.
    EXPECT_EQ(b.bar.compareButton().toolTip(), english);
    b.speak(AppLanguage::russian);
    EXPECT_EQ(b.bar.compareButton().toolTip(),
              QStringLiteral("A: Cut 1  ·  B: b.mov  —  переключить Ctrl+Alt+A"));
    b.bar.compareButton().click();
    EXPECT_EQ(b.model.timelineEditor().timeline().items.front().activeVersionID, v.a.id);
    EXPECT_EQ(textColour(b.bar.compareLetterA()), ChromeColors::accent());

    // The version listed earlier is A, whichever of the two plays.
    publishTimeline(b.model, timeline({v.slot(v.c.id, v.a.id)}));
    EXPECT_EQ(textColour(b.bar.compareLetterB()), ChromeColors::accent());
    EXPECT_EQ(b.bar.compareButton().toolTip(),
              QStringLiteral("A: Cut 1  ·  B: c.mov  —  переключить Ctrl+Alt+A"));

    publishTimeline(b.model, timeline({v.slot(v.c.id, std::nullopt)}));
    EXPECT_FALSE(b.bar.compareButton().isVisibleTo(&b.bar));
}

TEST(ControlBarTest, TheCompareHelpFallsBackWhenTheVersionsCannotBePaired) {
    const ThreeVersions v;
    // Three ways to have no pair: no slot at all, no compare version, and a compare id that
    // matches no version in the slot. They share the general wording, which names no version.
    const PictureSlot unpaired = v.slot(v.a.id, std::nullopt);
    PictureSlot unknownCompare = v.slot(v.a.id, v.b.id);
    unknownCompare.compareVersionID = QUuid::createUuid();
    // Neither b nor c has a label, so both names fall back to the file name while the pair itself
    // is still found.
    PictureSlot unlabelled = v.slot(v.b.id, v.c.id);
    struct Case {
        const char* name;
        const PictureSlot* slot;
        const char* english;
        const char* russian;
    };
    const Case cases[] = {
        {"no slot", nullptr, "Switch A↔B  Ctrl+Alt+A", "Переключить A↔B  Ctrl+Alt+A"},
        {"no compare version", &unpaired, "Switch A↔B  Ctrl+Alt+A", "Переключить A↔B  Ctrl+Alt+A"},
        {"compare names no version", &unknownCompare, "Switch A↔B  Ctrl+Alt+A",
         "Переключить A↔B  Ctrl+Alt+A"},
        {"names without labels", &unlabelled, "A: b.mov  ·  B: c.mov  —  switch with Ctrl+Alt+A",
         "A: b.mov  ·  B: c.mov  —  переключить Ctrl+Alt+A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ControlBar::compareButtonHelp(c.slot, AppLanguage::english),
                  QString::fromUtf8(c.english))
            << c.name;
        EXPECT_EQ(ControlBar::compareButtonHelp(c.slot, AppLanguage::russian),
                  QString::fromUtf8(c.russian))
            << c.name;
    }
}

TEST(ControlBarTest, ThePictureSlotIsTheFocusedOneWhenItExists) {
    const ThreeVersions v;
    const VideoTimeline two =
        timeline({v.slot(v.a.id, std::nullopt), slot(QStringLiteral("02:00:00:00"), {v.b})});
    // No focus and a focus on an id that is not in the timeline both give null; neither falls back
    // to the first slot.
    EXPECT_EQ(ControlBar::pictureSlot(two, std::nullopt), nullptr);
    EXPECT_EQ(ControlBar::pictureSlot(two, QUuid::createUuid()), nullptr);
    // Compares addresses, not contents: the result points into the timeline that was passed in, so
    // it can be used only while that timeline lives and its items stay put.
    EXPECT_EQ(ControlBar::pictureSlot(two, two.items[1].id), &two.items[1]);
}

TEST(ControlBarTest, TheStartTimecodeFieldAndItsButtonsWriteThroughTheModel) {
    Harness h;
    Bar b(h);
    // With no timecode received there is nothing to take the start from.
    EXPECT_FALSE(b.bar.startFromDAWButton().isEnabled());
    const ThreeVersions v;
    publishTimeline(b.model, timeline({slot(QStringLiteral("02:00:00:00"), {v.a})}));
    EXPECT_EQ(b.bar.startTimecodeField().state().text(), QStringLiteral("02:00:00:00"));
    EXPECT_EQ(b.bar.startTimecodeField().size(), QSize(112, 18));

    b.bar.resetStartButton().click();
    // The reset has to show up in three places: the text the DAW input holds, the slot in the
    // timeline, and the field on the bar.
    EXPECT_EQ(b.model.dawInput().videoStartTCText(), QStringLiteral("01:00:00:00"));
    EXPECT_EQ(b.model.timelineEditor().timeline().items.front().startTimecode,
              QStringLiteral("01:00:00:00"));
    EXPECT_EQ(b.bar.startTimecodeField().state().text(), QStringLiteral("01:00:00:00"));

    // Typed group by group into the segmented entry; each accepted digit is stored at once.
    SegmentedTimecodeControl& field = b.bar.startTimecodeField();
    // Clicking the first group puts the typing position there, so the digits start with the hours.
    // The keys go to the control as a whole, which passes them on from group to group.
    QTest::mouseClick(&field.field(0), Qt::LeftButton);
    // The six digits fill 03, 00 and 10. The frames are not typed and keep the 00 left by the
    // reset, which gives 03:00:10:00.
    QTest::keyClicks(&field, QStringLiteral("030010"));
    EXPECT_EQ(b.model.timelineEditor().timeline().items.front().startTimecode,
              QStringLiteral("03:00:10:00"));
    EXPECT_EQ(field.state().text(), QStringLiteral("03:00:10:00"));

    // Only once the DAW's timecode is known can the start be taken from it.
    EXPECT_FALSE(b.bar.startFromDAWButton().isEnabled());
    // The frame part is 12 and not 00, so a start that lost its frames on the way would be
    // noticed.
    h.accept(timeDisplay("04:00:00:12"), 10 * s);
    EXPECT_TRUE(b.bar.startFromDAWButton().isEnabled());
    b.bar.startFromDAWButton().click();
    EXPECT_EQ(b.model.timelineEditor().timeline().items.front().startTimecode,
              QStringLiteral("04:00:00:12"));
    EXPECT_EQ(b.bar.startTimecodeField().state().text(), QStringLiteral("04:00:00:12"));
}

TEST(ControlBarTest, TheSpeakerFollowsMuteAndVolume) {
    struct Case {
        bool muted;
        double volume;
        const char* symbol;
    };
    // The pairs sit on both sides of each step: 0.33 and 0.34, then 0.66 and 0.67. Volume 0
    // without mute keeps the plain speaker, while mute gives the slashed one whatever the volume.
    const Case cases[] = {
        {false, 0.0, "speaker"},         {false, 0.33, "speaker"},
        {false, 0.34, "speaker.wave.1"}, {false, 0.66, "speaker.wave.1"},
        {false, 0.67, "speaker.wave.2"}, {false, 1.0, "speaker.wave.2"},
        {true, 0.0, "speaker.slash"},    {true, 0.5, "speaker.slash"},
        {true, 1.0, "speaker.slash"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ControlBar::videoAudioIcon(c.muted, c.volume), QString::fromUtf8(c.symbol))
            << c.muted << " " << c.volume;
    }
}

TEST(ControlBarTest, TheVideoAudioButtonFollowsTheEngineAndTheSettings) {
    Harness h;
    Bar b(h);
    PlainIconButton& button = b.bar.popoverButton(Popover::videoAudio);
    // The engine starts muted.
    EXPECT_EQ(button.symbolName(), QStringLiteral("speaker.slash"));
    EXPECT_EQ(button.symbolColor(), ChromeColors::primary());

    // Sound while positioning lets the engine's output through.
    AppModelTestAccess::setVideoAudioSettings(b.model, {true, false, 0.5, true});
    b.model.playerEngine().activate(QUuid::createUuid(), QStringLiteral("/movies/a.mov"),
                                    FrameRate::fps25());
    // Seeks to 25/25 s, which is one second or frame 25 at 25 fps, with scrub audio allowed; this
    // is what ends the muted state the engine started in.
    b.model.playerEngine().seekExactly(MediaTime(25, 25), 25, /*allowsScrubAudio=*/true);
    // Checked in the engine first, so that a wrong icon below can be put down to the bar and not
    // to an engine that stayed muted.
    ASSERT_FALSE(b.model.playerEngine().isAudioOutputMuted());
    EXPECT_EQ(button.symbolName(), QStringLiteral("speaker.wave.1"));
    EXPECT_EQ(button.symbolColor(), ChromeColors::accent());
    AppModelTestAccess::setVideoAudioSettings(b.model, {true, false, 0.2, true});
    EXPECT_EQ(button.symbolName(), QStringLiteral("speaker"));
    AppModelTestAccess::setVideoAudioSettings(b.model, {false, false, 0.2, true});
    EXPECT_EQ(button.symbolName(), QStringLiteral("speaker.slash"));
    EXPECT_EQ(button.symbolColor(), ChromeColors::primary());
}

TEST(ControlBarTest, TheSunLightsUpForAnyAdjustmentOfThePicture) {
    struct Case {
        const char* name;
        PictureAdjustments adjustments;
        bool accent;
    };
    // The differences of 1e-12 are far too small to see but do exist in a double, so the
    // comparison with the identity has to be exact; any tolerance would fail these cases. The last
    // row checks that the accent goes away again.
    const Case cases[] = {
        {"identity", {0.0, 1.0, 1.0}, false},
        {"brightness a hair up", {1e-12, 1.0, 1.0}, true},
        {"contrast a hair up", {0.0, 1.0 + 1e-12, 1.0}, true},
        {"saturation a hair down", {0.0, 1.0, 1.0 - 1e-12}, true},
        {"back to identity", {0.0, 1.0, 1.0}, false},
    };
    Harness h;
    Bar b(h);
    for (const Case& c : cases) {
        // All cases run on one bar, so each one also tests the change from the state before it.
        AppModelTestAccess::setPictureAdjustments(b.model, c.adjustments);
        const PlainIconButton& sun = b.bar.popoverButton(Popover::pictureControls);
        EXPECT_EQ(sun.symbolName(), QStringLiteral("sun.max")) << c.name;
        EXPECT_EQ(sun.symbolColor(), c.accent ? ChromeColors::accent() : ChromeColors::primary())
            << c.name;
    }
}

TEST(ControlBarTest, OverlappingSlotsTurnTheSlotListOrange) {
    Harness h;
    Bar b(h);
    const ThreeVersions v;
    const PlainIconButton& slotList = b.bar.popoverButton(Popover::slotList);
    // Ten-second movies at 01:00:00:00 and 01:00:05:00 overlap; at 02:00:00:00 they do not.
    publishTimeline(b.model, timeline({slot(QStringLiteral("01:00:00:00"), {v.a}),
                                       slot(QStringLiteral("01:00:05:00"), {v.b})}));
    ASSERT_TRUE(b.model.timelineEditor().resolvedTimeline().hasOverlap());
    EXPECT_EQ(slotList.symbolColor(), ChromeColors::orange());
    publishTimeline(b.model, timeline({slot(QStringLiteral("01:00:00:00"), {v.a}),
                                       slot(QStringLiteral("02:00:00:00"), {v.b})}));
    EXPECT_EQ(slotList.symbolColor(), ChromeColors::primary());
}

TEST(ControlBarTest, ThePictureButtonSwitchesThePictureOffAndBack) {
    Harness h;
    Bar b(h);
    showFocusedPicture(b.model, movie(QStringLiteral("avc1")));
    PlainIconButton& button = b.bar.pictureButton();
    // The tooltip names what a click will do, not the present state, so it changes together with
    // the picture.
    EXPECT_EQ(button.toolTip(), QStringLiteral("Picture Off"));
    button.click();
    EXPECT_FALSE(b.model.pictureTransition().pictureOutputEnabled());
    EXPECT_EQ(button.symbolName(), QStringLiteral("rectangle.fill"));
    EXPECT_EQ(button.symbolColor(), ChromeColors::red());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Restore Picture"));
    EXPECT_EQ(b.bar.statusLine().line(), HUDStatusLine::Line::pictureOff);
    // The language changes while the picture is off, so the text for the restoring action has to
    // be translated and not reset to the one for switching off.
    b.speak(AppLanguage::russian);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Вернуть изображение"));
    button.click();
    EXPECT_TRUE(b.model.pictureTransition().pictureOutputEnabled());
    EXPECT_EQ(button.symbolName(), QStringLiteral("rectangle.slash"));
    EXPECT_EQ(button.symbolColor(), ChromeColors::primary());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Выключить изображение"));
}

// Drawn once the symbols exist: the colours above reach the pixels.
TEST(ControlBarTest, TheIconsAreDrawnInTheirColours) {
    Harness h;
    Bar b(h);
    const ThreeVersions v;
    publishTimeline(b.model, timeline({slot(QStringLiteral("01:00:00:00"), {v.a}),
                                       slot(QStringLiteral("01:00:05:00"), {v.b})}));
    AppModelTestAccess::setPictureAdjustments(b.model, {0.1, 1.0, 1.0});
    // This works because the published slots have given the button a picture to switch; a disabled
    // button would ignore the click and its ink would not turn red.
    b.bar.pictureButton().click();
    b.bar.setWaveformEnabled(false);
    // Only rgb() is compared, because even the most opaque pixel of a thin symbol need not be
    // fully opaque.
    EXPECT_EQ(inkColour(b.bar.popoverButton(Popover::slotList)).rgb(),
              ChromeColors::orange().rgb());
    EXPECT_EQ(inkColour(b.bar.popoverButton(Popover::pictureControls)).rgb(),
              ChromeColors::accent().rgb());
    EXPECT_EQ(inkColour(b.bar.pictureButton()).rgb(), ChromeColors::red().rgb());
    EXPECT_EQ(inkColour(b.bar.popoverButton(Popover::waveform)).rgb(),
              ChromeColors::primary().rgb());
}

TEST(ControlBarTest, TheWaveformButtonAndStatusFollowTheController) {
    Harness h;
    Bar b(h);
    const PlainIconButton& button = b.bar.popoverButton(Popover::waveform);
    EXPECT_EQ(button.symbolColor(), ChromeColors::accent());
    WaveformFeatureController& waveform = b.model.waveformController();
    // Starts from the standard settings and changes just the switch, so that the colour can only
    // have followed isEnabled.
    WaveformSettings off = WaveformSettings::standard();
    off.isEnabled = false;
    waveform.updateSettings(off);
    EXPECT_EQ(button.symbolColor(), ChromeColors::primary());
    waveform.updateSettings(WaveformSettings::standard());
    EXPECT_EQ(button.symbolColor(), ChromeColors::accent());

    // A placed movie is being analysed: the controller's state reaches the status line.
    publishTimeline(
        b.model,
        timeline({slot(QStringLiteral("01:00:00:00"),
                       {version(QStringLiteral("reel"), movie(QStringLiteral("avc1")))})}));
    // The controller has not reported a fraction yet, and the status line then shows no
    // percentage.
    EXPECT_EQ(waveform.state(), WaveformAnalysisState::analyzing());
    EXPECT_EQ(b.bar.statusLine().text(), QStringLiteral("Analyzing Waveform…"));
    // Set on the bar directly, so the test does not depend on how far a real analysis gets; 0.25
    // has to appear as 25%.
    b.bar.setWaveformState(WaveformAnalysisState::analyzing(0.25));
    EXPECT_EQ(b.bar.statusLine().text(), QStringLiteral("Analyzing Waveform… 25%"));
}

TEST(ControlBarTest, ButtonsWithoutTheirWindowOrPanelAreNotShown) {
    Harness h;
    Bar b(h);
    const auto shown = [&](const QWidget& widget) { return widget.isVisibleTo(&b.bar); };
    EXPECT_FALSE(shown(b.bar.helpButton()));
    EXPECT_FALSE(shown(b.bar.settingsButton()));
    for (const Popover kind :
         {Popover::slotList, Popover::pictureControls, Popover::videoAudio, Popover::waveform}) {
        EXPECT_FALSE(shown(b.bar.popoverButton(kind)));
    }

    std::vector<AppLanguage> helps;
    std::vector<AppLanguage> settings;
    // Installing a handler is what makes the button appear; nothing else is called in between.
    b.bar.setHelpHandler([&](AppLanguage language) { helps.push_back(language); });
    b.bar.setSettingsHandler([&](AppLanguage language) { settings.push_back(language); });
    EXPECT_TRUE(shown(b.bar.helpButton()));
    EXPECT_TRUE(shown(b.bar.settingsButton()));
    b.bar.helpButton().click();
    // The language changes between the two clicks, so each handler has to receive the language
    // valid when it is called and not the one from when it was installed.
    b.speak(AppLanguage::russian);
    b.bar.settingsButton().click();
    EXPECT_EQ(helps, std::vector<AppLanguage>{AppLanguage::english});
    EXPECT_EQ(settings, std::vector<AppLanguage>{AppLanguage::russian});
}

TEST(ControlBarTest, APanelOpensUnderItsButtonAndClosesByItselfOrByTheButton) {
    Harness h;
    Bar b(h);
    std::vector<AppLanguage> made;
    // The factory returns a widget without a parent, and the bar places it inside the panel. Each
    // call is recorded to show when panels are built.
    b.bar.setPopoverFactory(Popover::waveform, [&](AppLanguage language) -> QWidget* {
        made.push_back(language);
        return new QLabel(QStringLiteral("waveform settings"));
    });
    PlainIconButton& button = b.bar.popoverButton(Popover::waveform);
    ASSERT_TRUE(button.isVisibleTo(&b.bar));

    button.click();
    ASSERT_TRUE(b.bar.isShowingPopover(Popover::waveform));
    QWidget* panel = b.bar.popover(Popover::waveform);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // The waveform section is padded by 16 and 300 wide.
    auto* content = panel->findChild<QLabel*>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->parentWidget()->width(), 300);
    EXPECT_EQ(content->geometry().topLeft(), QPoint(16, 16));
    // The panel's geometry is in screen coordinates, so the button's lower edge is mapped to the
    // screen before the two are compared.
    EXPECT_GE(panel->geometry().top(), button.mapToGlobal(QPoint(0, button.height())).y());
    EXPECT_FALSE(b.bar.isShowingPopover(Popover::slotList));

    // A click outside closes it.
    panel->close();
    EXPECT_FALSE(b.bar.isShowingPopover(Popover::waveform));
    button.click();
    EXPECT_TRUE(b.bar.isShowingPopover(Popover::waveform));
    // Its own button closes it again.
    button.click();
    EXPECT_FALSE(b.bar.isShowingPopover(Popover::waveform));
    // Three clicks but two openings: the panel is built anew each time it opens, in the language
    // of that moment, and closing builds nothing.
    EXPECT_EQ(made.size(), 2u);
}

// What a panel paints, not the colours its palette names: its texts, a section's title and a
// secondary footnote among them, stand out from the panel's dark ground. The bar's buttons carry
// a style sheet of their own, which must not reach into the panel's forms.
TEST(ControlBarTest, APanelsTextsArePaintedReadableOnItsDarkGround) {
    Harness h;
    Bar b(h);
    // Uses a real settings section, since the style sheet of the bar could affect its form
    // controls in a way a bare label would not show. The footnote is added so that a secondary
    // text is there to measure.
    b.bar.setPopoverFactory(Popover::pictureControls, [&](AppLanguage language) -> QWidget* {
        auto* section = new PictureSettingsSection(b.model.settings(), language);
        auto* note = new SettingFootnote(QStringLiteral("A footnote in the secondary colour"));
        section->layout()->addWidget(note);
        return section;
    });
    b.bar.popoverButton(Popover::pictureControls).click();
    QWidget* panel = b.bar.popover(Popover::pictureControls);
    ASSERT_NE(panel, nullptr);
    // The panel is measured from its pixels, so it has to be laid out and on screen before the
    // grab.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    const QImage painted = panel->grab().toImage();
    int measured = 0;
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        // Hidden or empty labels paint no glyphs, so there is no contrast to measure.
        if (!label->isVisible() || label->text().isEmpty()) {
            continue;
        }
        const QRect shown(label->mapTo(panel, QPoint(0, 0)), label->size());
        const auto m = ScreenText::measure(painted, shown);
        // No result means no text could be told from the ground, which is itself a failure here
        // and would leave nothing to read below.
        ASSERT_TRUE(m.has_value()) << label->text().toStdString();
        // Footnotes are recognised by their class and are allowed a lower contrast, 3.0 instead of
        // 4.5, because they are meant to recede.
        const bool secondary = qobject_cast<SettingFootnote*>(label) != nullptr;
        EXPECT_GE(m->ratio, secondary ? 3.0 : 4.5)
            << label->text().toStdString() << " " << QColor(m->glyph).name().toStdString() << " on "
            << QColor(m->ground).name().toStdString();
        ++measured;
    }
    // Keeps the loop from passing without having checked anything, for instance if the labels were
    // hidden or no longer found.
    EXPECT_GE(measured, 5);
}

TEST(ControlBarTest, TheTextsFollowTheLanguage) {
    Harness h;
    Bar b(h);
    b.bar.setHelpHandler([](AppLanguage) {});
    b.bar.setSettingsHandler([](AppLanguage) {});
    struct Case {
        AppLanguage language;
        std::vector<const char*> texts;
    };
    const Case cases[] = {
        {AppLanguage::english,
         {"New Project (Ctrl+N)", "Choose Video", "VIDEO START TC", "Reset to 01:00:00:00",
          "Set Start to Current TC", "Orsan Help", "Slots", "Picture Off", "Picture Controls",
          "Video Audio", "Waveform", "Settings"}},
        {AppLanguage::russian,
         {"Новый проект (Ctrl+N)", "Выбрать видео", "СТАРТОВЫЙ TC ВИДЕО", "Сбросить на 01:00:00:00",
          "Установить старт из текущего TC", "Справка Orsan", "Слоты", "Выключить изображение",
          "Настройки изображения", "Звук видео", "Звуковая волна", "Настройки"}},
    };
    for (const Case& c : cases) {
        b.speak(c.language);
        // The order has to match the order of the texts in the cases, since the two lists are
        // compared by index alone.
        const std::vector<QString> shown = {
            b.bar.newProjectButton().toolTip(),
            b.bar.chooseVideoButton().text(),
            b.bar.startTimecodeCaption().text(),
            b.bar.resetStartButton().toolTip(),
            b.bar.startFromDAWButton().toolTip(),
            b.bar.helpButton().toolTip(),
            b.bar.popoverButton(Popover::slotList).toolTip(),
            b.bar.pictureButton().toolTip(),
            b.bar.popoverButton(Popover::pictureControls).toolTip(),
            b.bar.popoverButton(Popover::videoAudio).toolTip(),
            b.bar.popoverButton(Popover::waveform).toolTip(),
            b.bar.settingsButton().toolTip(),
        };
        // Fatal, because the loop below indexes both lists with one counter and would read past
        // the end of the shorter one.
        ASSERT_EQ(shown.size(), c.texts.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i], QString::fromUtf8(c.texts[i]));
        }
        // The name is the same in both languages, so it is checked apart from the translated
        // texts.
        EXPECT_EQ(b.bar.nameLabel().text(), QStringLiteral("Orsan"));
    }
}

TEST(ControlBarTest, TheSlotListStaysOpenThroughItsDialogsAndClosesByEscapeButtonOrAClickBeside) {
    Harness h;
    Bar b(h);
    b.bar.setPopoverFactory(Popover::slotList, [](AppLanguage) -> QWidget* {
        return new QLabel(QStringLiteral("slots"));
    });
    PlainIconButton& button = b.bar.popoverButton(Popover::slotList);
    button.click();
    QWidget* panel = b.bar.popover(Popover::slotList);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    // A window of its own, anchored under its button, which a popup's rules do not close.
    EXPECT_TRUE(panel->isWindow());
    EXPECT_NE(panel->windowType(), Qt::Popup);
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_GE(panel->geometry().top(), button.mapToGlobal(QPoint(0, button.height())).y());

    // A dialog it runs comes and goes; the list stays.
    {
        // The dialog has the panel as its parent, as one opened from the list would. The inner
        // scope destroys it before the panel is tested further.
        QDialog dialog(panel);
        dialog.setModal(true);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // This click lands in another window than the list's, and must not be taken for a click
        // beside it.
        QTest::mouseClick(&dialog, Qt::LeftButton);
        EXPECT_TRUE(b.bar.isShowingPopover(Popover::slotList));
        dialog.reject();
    }
    // Closing a dialog leaves window events in the queue; they are handled before the check, so
    // that a list closing late because of them would be caught.
    QCoreApplication::processEvents();
    EXPECT_TRUE(b.bar.isShowingPopover(Popover::slotList));
    // A click inside it leaves it open.
    QTest::mouseClick(panel->findChild<QLabel*>(), Qt::LeftButton);
    EXPECT_TRUE(b.bar.isShowingPopover(Popover::slotList));

    // Escape closes it.
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(b.bar.isShowingPopover(Popover::slotList));
    // So does a click elsewhere in the window of its button.
    button.click();
    ASSERT_TRUE(b.bar.isShowingPopover(Popover::slotList));
    // The name label does nothing when clicked, so the list can only have closed because the press
    // fell outside it.
    QTest::mouseClick(&b.bar.nameLabel(), Qt::LeftButton);
    EXPECT_FALSE(b.bar.isShowingPopover(Popover::slotList));
    // And its button, which opened it.
    button.click();
    ASSERT_TRUE(b.bar.isShowingPopover(Popover::slotList));
    // A real press and release, unlike click(), which sends no mouse events. The press already
    // counts as a click beside the list, so if it closed the list and the release then toggled it,
    // the list would be open again here.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(b.bar.isShowingPopover(Popover::slotList));
}

TEST(ControlBarTest, ChooseVideoIsDrawnInTheBarsDarkStyleUnderALightDesktopPalette) {
    // The palette belongs to the whole application, so it is kept and put back at the end; later
    // tests would otherwise run with this one.
    const QPalette desktop = QApplication::palette();
    // Set before the harness and the bar are created, so that they are built under the light
    // palette, as on a light desktop.
    QApplication::setPalette(QApplication::style()->standardPalette());
    Harness h;
    {
        // The inner scope destroys the bar before the desktop palette is restored, so the change
        // back does not reach it.
        Bar b(h);
        QPushButton& choose = b.bar.chooseVideoButton();
        const QImage bar = b.bar.grab().toImage();
        // The grab covers the whole bar, so the button's rectangle is mapped into the bar's
        // coordinates to find its pixels there.
        const QRect area(choose.mapTo(&b.bar, QPoint(0, 0)), choose.size());
        double lightness = 0;
        int count = 0;
        // Leaves out the border and its antialiasing. QRect::bottom() is the last row inside, not
        // the one after it: a button 20 high at 0 has bottom 19, so rows 2 to 16 are read.
        for (int y = area.top() + 2; y < area.bottom() - 2; ++y) {
            for (int x = area.left() + 2; x < area.right() - 2; ++x) {
                lightness += bar.pixelColor(x, y).lightnessF();
                ++count;
            }
        }
        // Guards the division below against a button too small to have any pixels inside the
        // margin.
        ASSERT_GT(count, 0);
        // Dark like the bar around it, with light text.
        EXPECT_LT(lightness / count, 0.45);
    }
    QApplication::setPalette(desktop);
}
