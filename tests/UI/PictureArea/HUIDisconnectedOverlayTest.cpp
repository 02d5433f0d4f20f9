/*
 * Checks the notice shown over the picture while the HUI connection is lost. Its detail line
 * depends on two inputs, the language callback and whether MIDI ports exist, and the first test
 * steps walk through their combinations. The later steps check where the plate sits, that the
 * mouse passes through, and that the dot is painted.
 */
#include "UI/PictureArea/HUIDisconnectedOverlay.h"

#include "UI/Kit/MaterialPanel.h"
#include "support/EventLoopWaiting.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

TEST(HUIDisconnectedOverlayTest, SaysTheConnectionIsLostInTheViewsLanguageAtTheBottom) {
    AppLanguage language = AppLanguage::english;
    HUIDisconnectedOverlay overlay([&] { return language; });
    overlay.resize(400, 200);
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    EXPECT_EQ(overlay.title(), "HUI Disconnected");
    EXPECT_EQ(overlay.detail(), "Waiting for the DAW");

    language = AppLanguage::russian;
    overlay.updateTexts();
    EXPECT_EQ(overlay.title(), "HUI отключён");
    EXPECT_EQ(overlay.detail(), "Ожидание DAW");

    // Without MIDI ports no DAW can come: the notice says what to do instead.
    overlay.setHasMidiPorts(false);
    EXPECT_EQ(overlay.detail(), "Нет портов MIDI: запустите JACK или загрузите секвенсор ALSA и "
                                "перезапустите Orsan");
    // The language changes while the ports are still missing, so the notice must keep that state
    // when it redraws its texts.
    language = AppLanguage::english;
    overlay.updateTexts();
    EXPECT_EQ(overlay.detail(),
              "No MIDI ports: start JACK or load the ALSA sequencer, then start Orsan again");
    // Unlike the language, the port state takes effect at once, without updateTexts.
    overlay.setHasMidiPorts(true);
    EXPECT_EQ(overlay.detail(), "Waiting for the DAW");
    language = AppLanguage::russian;
    overlay.updateTexts();

    // The layouts settle over a few turns of the event loop.
    ASSERT_TRUE(
        waitUntil([&] { return overlay.plate().size() == overlay.plate().sizeHint(); }, 2000));
    const QRect plate = overlay.plate().geometry();
    // QRect::bottom() is top + height - 1, so a plate touching the lower edge of an overlay 200
    // high ends at 199.
    EXPECT_EQ(plate.bottom(), overlay.height() - 1);
    // Centres are whole numbers, so an odd and an even width can differ by one.
    EXPECT_LE(std::abs(plate.center().x() - overlay.rect().center().x()), 1);
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    // The orange dot is drawn on the plate.
    const QImage picture = overlay.grab().toImage();
    // Three points past the left padding, at half the plate's height, lies inside the dot and
    // clear of its edge, where blending would change the colour.
    const QPoint dot =
        plate.topLeft() + QPoint(HUIDisconnectedOverlay::horizontalPadding + 3, plate.height() / 2);
    EXPECT_EQ(picture.pixelColor(dot), HUIDisconnectedOverlay::dotColor());
}
