/*
 * Pins what the pocket of a slot shows and what a drag from it carries: the prompt for a dropped
 * version, the look for each mix of drop target and ghost, and the payload's identity and mime
 * form. The three tests are independent and use plain values, without a model or a window.
 */
#include "UI/SlotParts/SlotPocket.h"

#include "UI/SlotParts/SlotDragPayload.h"
#include "UI/SlotParts/SlotPocketBackground.h"

#include <QMimeData>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

TEST(SlotPocketTest, TheDropPromptNamesThePlaceTheVersionWouldTake) {
    struct Case {
        int position;
        AppLanguage language;
        QString prompt;
    };
    // Russian spells the place as an ordinal word, shown here for 2, 4 and 9, and falls back to
    // "one more version" at 1 and 10. English puts the number itself into the text, as with 12.
    const std::vector<Case> cases{
        {2, AppLanguage::russian, QStringLiteral("↳  положить в этот слот второй версией")},
        {4, AppLanguage::russian, QStringLiteral("↳  положить в этот слот четвёртой версией")},
        {9, AppLanguage::russian, QStringLiteral("↳  положить в этот слот девятой версией")},
        {1, AppLanguage::russian, QStringLiteral("↳  положить в этот слот ещё одной версией")},
        {10, AppLanguage::russian, QStringLiteral("↳  положить в этот слот ещё одной версией")},
        {12, AppLanguage::english, QStringLiteral("↳  drop into this slot as version 12")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SlotPocket::dropVersionPrompt(c.position, c.language), c.prompt);
    }
}

TEST(SlotPocketTest, TheDropTargetFillWinsOverTheGhostWhoseBorderStaysDashed) {
    struct Case {
        bool isDropTarget;
        bool isGhost;
        // No value means nothing is painted inside, as for a ghost that is not a drop target.
        std::optional<QColor> fill;
        QColor stroke;
        bool dashed;
        double opacity;
    };
    // All four combinations: the drop target decides fill and stroke colour first, while dashes
    // and the 0.45 opacity follow the ghost flag alone.
    const std::vector<Case> cases{
        {true, true, SlotPocket::dropFill(), SlotPocket::accent(), true, 0.45},
        {false, true, std::nullopt, SlotPocket::ghostStroke(), true, 0.45},
        {true, false, SlotPocket::dropFill(), SlotPocket::accent(), false, 1.0},
        {false, false, SlotPocket::fill(), SlotPocket::stroke(), false, 1.0},
    };
    for (const Case& c : cases) {
        const SlotPocketBackground look{c.isDropTarget, c.isGhost};
        EXPECT_EQ(look.fillColor(), c.fill);
        EXPECT_EQ(look.strokeColor(), c.stroke);
        EXPECT_EQ(look.isDashed(), c.dashed);
        EXPECT_EQ(look.contentOpacity(), c.opacity);
    }
}

TEST(SlotPocketTest, PayloadsAreEqualOnlyInKindAndIdentifierAndTravelAsTheirText) {
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(SlotDragPayload::slot(id), SlotDragPayload::slot(id));
    EXPECT_NE(SlotDragPayload::slot(id), SlotDragPayload::version(id));
    EXPECT_NE(SlotDragPayload::version(id), SlotDragPayload::version(QUuid::createUuid()));

    const QUuid list = QUuid::createUuid();
    // mimeData returns a raw pointer that the caller owns here, so it is wrapped at once.
    const std::unique_ptr<QMimeData> data(SlotDragPayload::version(id).mimeData(list));
    EXPECT_EQ(data->text(), id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(SlotDragPayload::sourceListToken(*data), list);
    QMimeData outside;
    // The same text without the list token counts as coming from outside, so a matching identifier
    // alone does not make a drag internal.
    outside.setText(data->text());
    EXPECT_EQ(SlotDragPayload::sourceListToken(outside), std::nullopt);
}
