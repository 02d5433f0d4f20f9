/*
 * Exercises a warning pill through its parts: the tinted symbol, the selectable text, the copy
 * button and the context menu. The fixture hands the pill a callback that reads the fixture's
 * language, so a test changes the language there and then asks the pill to refresh. Copying is
 * checked on the application's real clipboard, whose earlier content the test replaces.
 */
#include "UI/Kit/StatusPill.h"

#include "UI/Kit/PlainIconButton.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The colour of the most opaque pixel of the image: the symbol's ink.
QColor inkColor(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // Starts at alpha 0 and gives way only to a strictly higher alpha, so the first of equally
    // opaque pixels wins and a fully transparent image yields transparent black.
    QColor ink(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            if (color.alpha() > ink.alpha()) {
                ink = color;
            }
        }
    }
    return ink;
}

struct Pill {
    explicit Pill(const QString& text, const QColor& color)
        : pill(text, color, [this] { return language; }) {
        pill.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&pill));
    }
    // Declared before the pill, so it already has its value when the pill's constructor receives
    // the callback that reads it. The callback captures this fixture's address, so the fixture
    // must stay where it was built.
    AppLanguage language = AppLanguage::english;
    StatusPill pill;
};

} // namespace

TEST(StatusPillTest, TheWarningSignTakesTheColourAndTheTextIsSelectable) {
    Pill p(QStringLiteral("Timecode track not found"), QColor(255, 159, 10));
    // rgb() drops the alpha, so only the hue of the ink is compared, not how opaque it is.
    EXPECT_EQ(inkColor(p.pill.symbolLabel().pixmap().toImage()).rgb(), QColor(255, 159, 10).rgb());
    p.pill.setWarning(QStringLiteral("Slots overlap"), QColor(255, 69, 58));
    EXPECT_EQ(inkColor(p.pill.symbolLabel().pixmap().toImage()).rgb(), QColor(255, 69, 58).rgb());
    EXPECT_EQ(p.pill.text(), QStringLiteral("Slots overlap"));
    EXPECT_TRUE(p.pill.textLabel().textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(p.pill.copyButton().symbolName(), QStringLiteral("doc.on.doc"));
    EXPECT_EQ(p.pill.shape(), MaterialPanel::Shape::capsule);
}

TEST(StatusPillTest, TheCopyTooltipAndMenuItemFollowTheLanguage) {
    struct Case {
        AppLanguage language;
        const char* toolTip;
        const char* menuItem;
    };
    const Case cases[] = {
        {AppLanguage::english, "Copy warning", "Copy Warning"},
        {AppLanguage::russian, "Копировать предупреждение", "Копировать предупреждение"},
    };
    Pill p(QStringLiteral("w"), Qt::red);
    for (const Case& c : cases) {
        p.language = c.language;
        // Assigning the language notifies nobody, so the pill is told to update before its tooltip
        // is read.
        p.pill.updateTexts();
        EXPECT_EQ(p.pill.copyButton().toolTip(), QString::fromUtf8(c.toolTip));
        // Made without a parent, so the unique_ptr is the menu's only owner.
        std::unique_ptr<QMenu> menu(p.pill.makeContextMenu(nullptr));
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().front()->text(), QString::fromUtf8(c.menuItem));
    }
}

TEST(StatusPillTest, CopyingTwiceLeavesOnlyTheWarningOnTheClipboard) {
    QClipboard* clipboard = QApplication::clipboard();
    // The clipboard takes ownership of this object. Its two formats, neither of them plain text,
    // would show up in formats() below if a copy added to the clipboard instead of replacing it.
    auto* earlier = new QMimeData;
    earlier->setHtml(QStringLiteral("<b>earlier</b>"));
    earlier->setData(QStringLiteral("application/x-earlier"), "x");
    clipboard->setMimeData(earlier);

    const QString warning = QStringLiteral("Start timecode is not valid: 01:00:00:99");
    Pill p(warning, Qt::yellow);
    p.pill.copyButton().click();
    // The context menu's item copies the same way.
    std::unique_ptr<QMenu> menu(p.pill.makeContextMenu(nullptr));
    menu->actions().front()->trigger();

    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(data->text(), warning);
}
