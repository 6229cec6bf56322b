// The "4. Port Names" page in the running program: opened card files show
// on it, its edits reach saved card files.
#include "FrameHarness.hpp"

#include <model/NameObject.hpp>
#include <pages/NbpAntNb.hpp>
#include <pages/NbpAntNbImpl.hpp>
#include <pages/PoAntNames.hpp>
#include <pages/PoAntNamesContainer.hpp>
#include <pages/PoAntNamesImpl.hpp>
#include <windows/FwBitSelector.hpp>
#include <windows/FwBitSelectorImpl.hpp>

#include "model/CardSamples.hpp"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

namespace
{

using frametest::FrameHarness;

TEST(PortNamesInFrame, OpenedCardShowsAndEditsAreSaved)
{
    FrameHarness h;
    h.start();
    h.impl().notebook()->setCurrentIndex(3);
    ASSERT_NE(h.impl().pageWindow(4), nullptr);
    NbpAntNb& page = h.impl().page<NbpAntNb>();
    EXPECT_EQ(page.getKT840TypeLogic(), &h.model());
    PoAntNamesImpl& port3 = page.impl().port(3)->impl();

    // A card whose port 3 has five antennas.
    CardImage card = samples::distinctCard();
    card.put16(120 + 2 * 2, 5);
    for (int nr = 0; nr < 5; ++nr)
        card.putText(samples::nameSlot(3, nr), 16, "Port3 ant " + std::to_string(nr));
    h.dir.write("five.crd",
                std::string(reinterpret_cast<const char*>(samples::sealed(card).data()), 2048));
    h.dialogAnswer = h.dir.file("five.crd");
    h.key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(port3.container()->rowCount(), 5);
    EXPECT_EQ(page.impl().port(3)->getNSBAntCountValue(), 5);
    QTableView* view = port3.container()->view();
    EXPECT_EQ(view->model()->index(4, 1).data().toString(), "Port3 ant 4");

    // Rename the fifth antenna and give its high byte other masks.
    page.impl().notebook()->setCurrentIndex(2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(4, 0)).center());
    port3.shortNameField()->selectAll();
    QTest::keyClicks(port3.shortNameField(), "Dipol");
    port3.highByteButton()->click();
    FwBitSelector* masks = port3.maskWindow(2);
    ASSERT_NE(masks, nullptr);
    const int andBefore = masks->getBitSelectorAndMask();
    masks->setBitSelectorAndMask(0x15);
    masks->setBitSelectorOrMask(0x04);
    masks->impl().okButton()->click();

    h.dialogAnswer = h.dir.file("saved.crd");
    h.key(Qt::Key_S, Qt::ControlModifier);
    const std::string saved = h.dir.read("saved.crd");
    ASSERT_EQ(saved.size(), 2048u);
    const std::size_t slot = samples::nameSlot(3, 4);
    EXPECT_EQ(saved.substr(slot, 11), "Port3 ant 4");
    EXPECT_EQ(saved.substr(slot + 17, 5), "Dipol");
    const std::size_t mask = samples::maskIndex(3, 4);
    EXPECT_EQ(static_cast<unsigned char>(saved[128 + 2 * mask + 1]), 0x15);
    EXPECT_EQ(static_cast<unsigned char>(saved[224 + 2 * mask + 1]), 0x04);
    EXPECT_NE(andBefore, 0x15);

    // "~New": a new card of four antennas; the fifth row is gone and with it
    // the entry the fields edited.
    h.key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(port3.container()->rowCount(), 4);
    EXPECT_EQ(port3.entry(), nullptr);
    EXPECT_TRUE(port3.shortNameField()->text().isEmpty());
}

} // namespace
