// The voice sheet's views on Qt's offscreen platform, driven with the mouse and keyboard as a
// person would: what they show for the values given and what they report for taps.
#include "WidgetTest.h"
#include "screens/voice/DraftSummaryCard.h"
#include "screens/voice/ManualItemPicker.h"
#include "screens/voice/PendingItemCard.h"
#include "screens/voice/VoiceMatchList.h"
#include "screens/voice/VoiceOrb.h"
#include "screens/voice/VoiceStepIndicator.h"
#include "screens/voice/VoiceTipsSheet.h"
#include "widgets/AppGlyphs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include "VoiceTestItems.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// The longest a wait may take before the test fails, in milliseconds.
constexpr int waitMs = 3000;

// A missing label gives a text that names it, so the comparison fails with a readable message and
// no null pointer is followed.
QString labelText(const QWidget *root, const QString &name)
{
    const auto *label = child<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<no label %1>").arg(name);
}

// Every label text under `root`, in creation order.
QStringList labelTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

// Takes 0 to 3 lines, as there are only three items to draw from and a larger count would read
// past the array. Line n has quantity n + 1.5, so the lines hold 1.5, 2.5 and 3.5, and the
// quantity alone tells which line is shown. The customer is set even when there are no lines.
VoiceInvoiceDraft draftWith(int lines)
{
    VoiceInvoiceDraft draft;
    Customer customer;
    customer.name = QStringLiteral("Green Valley");
    draft.customer = customer;
    const Item items[] = {itemOf("Basmati Rice", "BR-1", "kg"), itemOf("Sugar", "", "kg"), itemOf("Soap", "", "Piece")};
    for (int line = 0; line < lines; ++line)
        draft.lines.append({items[line], line + 1.5});
    return draft;
}

} // namespace

TEST(VoiceOrbTaps, OnlyTheButtonAnswersNotTheRingsAround)
{
    QObject owner;
    VoiceOrb orb(VoiceOrb::makePulse(&owner), VoiceOrb::makeRipple(&owner));
    // The rings belong to the listening state, so it is turned on to test clicks where they
    // spread.
    orb.setListening(true);
    orb.show();
    settleEvents();
    QSignalSpy taps(&orb, &VoiceOrb::tapped);

    QTest::mouseClick(&orb, Qt::LeftButton, {}, QPoint(64, 64));
    EXPECT_EQ(taps.count(), 1);
    // The button is 68 across with its centre at (64, 64), so 34 above the centre is its very edge
    // and still counts. The two clicks after it lie about 58 and 76 from the centre and must leave
    // the count at 2.
    QTest::mouseClick(&orb, Qt::LeftButton, {}, QPoint(64, 64 - 34));   // inside the circle's edge
    EXPECT_EQ(taps.count(), 2);
    QTest::mouseClick(&orb, Qt::LeftButton, {}, QPoint(6, 64));          // where the rings spread
    QTest::mouseClick(&orb, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps.count(), 2);
    // Key presses go to the widget with the focus, so it is set before Space is sent.
    orb.setFocus();
    QTest::keyClick(&orb, Qt::Key_Space);
    EXPECT_EQ(taps.count(), 3);
}

TEST(VoiceStepIndicatorView, BarsTakeTheAccentColourOverAMomentWhenShown)
{
    // The two end colours come from the static function, so the test keeps working when the
    // palette changes.
    const QColor accent = VoiceStepIndicator::barColourFor(0, 0);
    const QColor faint = VoiceStepIndicator::barColourFor(1, 0);
    // Never shown, so there is no fade to wait for and the colour is read straight after the
    // change.
    VoiceStepIndicator hidden;
    hidden.setActiveIndex(2);
    EXPECT_EQ(hidden.barColour(2), accent);   // nothing to watch: at once

    VoiceStepIndicator indicator;
    indicator.show();
    settleEvents();
    EXPECT_EQ(indicator.barColour(1), faint);
    indicator.setActiveIndex(1);
    EXPECT_EQ(indicator.activeIndex(), 1);
    // Right after the change the bar must still be on its way. This is what proves that the colour
    // fades and does not jump.
    EXPECT_NE(indicator.barColour(1), accent);
    WAIT_EQ(indicator.barColour(1), accent, waitMs);
    EXPECT_EQ(indicator.barColour(2), faint);

    // Going back fades the later bar out again.
    indicator.setActiveIndex(0);
    WAIT_EQ(indicator.barColour(1), faint, waitMs);
    EXPECT_EQ(indicator.barColour(0), accent);
}

TEST(VoiceMatchListTaps, ReportTheTappedRowAfterTheTapEvenWhenTheListIsDeleted)
{
    QWidget window;
    // Allocated on the heap because the handler below deletes it. An object on the stack would be
    // destroyed a second time at the end of the test.
    auto *list = new VoiceMatchList(QStringLiteral("Customer matches"), AppGlyphs::person,
                                    {{"Green Valley", "98450 12345", 0.93}, {"Green Leaf", "No phone", 0.72}}, &window);
    window.show();
    std::optional<int> chosen;
    // As the sheet does: the choice moves the flow on, which replaces the list at once.
    QObject::connect(list, &VoiceMatchList::selected, &window, [&](int index) {
        // The index is stored before the list goes. Deleting the sender inside its own signal
        // means the list must not touch its members once it has emitted.
        chosen = index;
        delete list;
    });
    click(&window, QStringLiteral("matchRow1"));
    // The report comes after the tap has been handled, so it may not have arrived when click()
    // returns.
    WAIT_UNTIL(chosen.has_value(), waitMs);
    EXPECT_EQ(*chosen, 1);
    // The lookup finds nothing, which shows that the list really was deleted in the handler.
    EXPECT_EQ(child<QWidget>(&window, QStringLiteral("voiceMatchList")), nullptr);
}

TEST(PendingItemCardView, SaysTheItemAndItsUnitAndAsksForAChange)
{
    PendingItemCard card(itemOf("Basmati Rice", "BR-1", "kg"));
    card.show();
    const QStringList texts = labelTexts(&card);
    EXPECT_TRUE(texts.contains("Selected item")) << texts.join('|').toStdString();
    EXPECT_EQ(labelText(&card, "pendingItemName"), "Basmati Rice");
    EXPECT_EQ(labelText(&card, "pendingItemPrompt"), "Now say the quantity in kg.");
    // The unit goes into the prompt just as the item spells it, capital letter included.
    EXPECT_EQ(PendingItemCard::quantityPrompt(itemOf("Soap", "", "Piece")), "Now say the quantity in Piece.");

    QSignalSpy changes(&card, &PendingItemCard::changeRequested);
    click(&card, "changePendingItem");
    // Waited for and not read at once, since the report may arrive after the click has returned.
    WAIT_EQ(changes.count(), 1, waitMs);
}

TEST(ManualItemPickerView, ClearButtonShowsOnlyWithTextAndClearsWithoutTyping)
{
    ManualItemPicker picker;
    picker.show();
    settleEvents();
    // Typing and clearing are reported by separate signals. Watching both shows that one action
    // does not set off the other.
    QSignalSpy typed(&picker, &ManualItemPicker::textEdited);
    QSignalSpy cleared(&picker, &ManualItemPicker::cleared);
    auto *clear = child<QToolButton>(&picker, "manualClear");
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(child<QLineEdit>(&picker, "manualSearchField")->placeholderText(), "Search by name, SKU, or category");

    // Text given by the sheet shows the clear button but is not reported as typed.
    picker.setText("ric");
    // The button follows the text itself, whoever set it, while textEdited is kept for the user's
    // own typing. If setText() reported too, the sheet would get its own text back as input.
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(typed.count(), 0);
    picker.setText("");
    EXPECT_FALSE(clear->isVisible());

    // Every key the user types is reported.
    type(&picker, "manualSearchField", "sug");
    // Three keys make three reports, and each carries the whole text so far: the last one is
    // "sug", not "g".
    ASSERT_EQ(typed.count(), 3);
    EXPECT_EQ(typed.last().at(0).toString(), "sug");
    EXPECT_TRUE(clear->isVisible());

    click(&picker, "manualClear");
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(picker.text(), "");
    EXPECT_FALSE(clear->isVisible());
    // Still 3, because clearing is reported through cleared alone and not also as an edit to an
    // empty text.
    EXPECT_EQ(typed.count(), 3);

    // Erasing the last character by hand hides it too.
    type(&picker, "manualSearchField", "s");
    EXPECT_TRUE(clear->isVisible());
    // Backspace is typing, unlike the clear button, so the empty text does arrive through
    // textEdited.
    QTest::keyClick(child<QLineEdit>(&picker, "manualSearchField"), Qt::Key_Backspace);
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(typed.last().at(0).toString(), "");
}

TEST(ManualItemPickerView, ListsResultsOrSaysThereAreNone)
{
    QWidget window;
    auto *picker = new ManualItemPicker(&window);
    window.show();
    settleEvents();
    // A picker with no results yet already shows the message, as nothing has been given to list.
    auto *none = child<QLabel>(picker, "manualNoResults");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), "No items found for this search.");
    EXPECT_TRUE(none->isVisible());

    picker->setResults({itemOf("Basmati Rice", "BR-1", "kg"), itemOf("Brown Rice", "", "kg")});
    settleEvents();
    EXPECT_FALSE(none->isVisible());
    EXPECT_EQ(picker->resultCount(), 2);
    auto *second = child<QWidget>(picker, "manualResult1");
    ASSERT_NE(second, nullptr);
    // Read from inside the second row, so a text that belongs to the first row cannot satisfy the
    // checks.
    QStringList secondTexts = labelTexts(second);
    EXPECT_TRUE(secondTexts.contains("Brown Rice")) << secondTexts.join('|').toStdString();
    EXPECT_TRUE(secondTexts.contains("kg")) << secondTexts.join('|').toStdString();
    EXPECT_TRUE(labelTexts(child<QWidget>(picker, "manualResult0")).contains(QString::fromUtf8("BR-1 \u2022 kg")));

    // A choice may replace the results at once, as the sheet does when the item is taken.
    std::optional<int> chosen;
    QObject::connect(picker, &ManualItemPicker::selected, &window, [&](int index) {
        // Replacing the results removes the very row whose tap is being reported, so the picker
        // must be done with that row before it emits.
        chosen = index;
        picker->setResults({});
    });
    click(picker, "manualResult1");
    WAIT_UNTIL(chosen.has_value(), waitMs);
    EXPECT_EQ(*chosen, 1);
    // The emptied list brings the message back, and the old rows can no longer be found by name.
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(child<QWidget>(picker, "manualResult0"), nullptr);
}

TEST(DraftSummaryCardView, HeaderWithoutLinesDoesNotReactToTaps)
{
    DraftSummaryCard card;
    // A customer but no lines: the header has a text to show but nothing to open, so the arrow
    // stays hidden.
    card.setDraft(draftWith(0));
    card.show();
    settleEvents();
    QSignalSpy toggles(&card, &DraftSummaryCard::toggleRequested);
    EXPECT_EQ(labelText(&card, "draftSummaryLine"), QString::fromUtf8("Green Valley \u00B7 0 items"));
    EXPECT_FALSE(child<QWidget>(&card, "draftSummaryArrow")->isVisible());

    click(&card, "draftSummaryHeader");
    // Expanded by the sheet anyway, there is still nothing to list.
    card.setExpanded(true);
    // Without this a late report would go unnoticed and the count of 0 below would prove nothing.
    settleEvents();   // delivers a queued report, if one was made
    EXPECT_EQ(toggles.count(), 0);
    EXPECT_FALSE(child<QWidget>(&card, "draftSummaryLines")->isVisible());

    // With a line it asks to be toggled.
    card.setExpanded(false);
    card.setDraft(draftWith(1));
    EXPECT_TRUE(child<QWidget>(&card, "draftSummaryArrow")->isVisible());
    // The same click as before now reports, so the silence earlier came from the empty draft and
    // not from a click that missed.
    click(&card, "draftSummaryHeader");
    WAIT_EQ(toggles.count(), 1, waitMs);
}

TEST(DraftSummaryCardView, ExpandedListsTheLinesAndAsksToRemoveOne)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *card = new DraftSummaryCard(&window);
    column->addWidget(card);
    // The stretch takes the spare height of the window, so the card keeps to the height it needs
    // and the height check further down has a meaning.
    column->addStretch(1);
    card->setDraft(draftWith(3));
    window.resize(400, 600);
    window.show();
    settleEvents();
    auto *lines = child<QWidget>(card, "draftSummaryLines");
    EXPECT_FALSE(lines->isVisible());

    // The lines open over a moment and then take the height they need.
    card->setExpanded(true);
    // Straight after the call the lines are still held below their full height, which shows that
    // they open gradually.
    EXPECT_LT(lines->maximumHeight(), lines->sizeHint().height());
    // QWIDGETSIZE_MAX is Qt's value for no limit. Once opened, the lines must have the limit
    // lifted, or rows added later would be cut off.
    WAIT_UNTIL(lines->isVisible() && lines->maximumHeight() == QWIDGETSIZE_MAX, waitMs);
    settleEvents();
    EXPECT_EQ(lines->height(), lines->sizeHint().height());
    auto *second = child<QWidget>(card, "draftLine1");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(labelText(second, "draftLineName"), "Sugar");
    // The second line has quantity 1 + 1.5 = 2.5, written with two decimals.
    EXPECT_EQ(labelText(second, "draftLineDetail"), "Qty 2.50 kg");

    // As the sheet does: the removal hands back a shorter draft, which rebuilds the rows.
    std::optional<int> removed;
    QObject::connect(card, &DraftSummaryCard::removeRequested, &window, [&](int position) {
        // The position is noted first, because setDraft() rebuilds the rows, including the one
        // whose button was clicked. Each call starts again from three lines, so this handler suits
        // a single removal.
        removed = position;
        VoiceInvoiceDraft shorter = draftWith(3);
        shorter.lines.removeAt(position);
        card->setDraft(shorter);
    });
    click(second, "removeDraftLine");
    WAIT_UNTIL(removed.has_value(), waitMs);
    EXPECT_EQ(*removed, 1);
    EXPECT_EQ(labelText(card, "draftSummaryLine"), QString::fromUtf8("Green Valley \u00B7 2 items"));
    // Rows are numbered afresh from 0, so "Soap" moves up from draftLine2 to draftLine1 and the
    // last name disappears. A position kept from before a removal would point at the wrong line.
    EXPECT_EQ(child<QWidget>(card, "draftLine2"), nullptr);
    EXPECT_EQ(labelText(child<QWidget>(card, "draftLine1"), "draftLineName"), "Soap");

    card->setExpanded(false);
    // Closing takes a moment as well, so the lines are not hidden at once.
    WAIT_UNTIL(!lines->isVisible(), waitMs);
}

TEST(VoiceTipsSheetView, ShowsTheListeningLanguageOnlyWhenSetAndGotItCloses)
{
    // A null line means the label must not exist at all. An empty label would fail the case.
    const struct {
        std::optional<QString> locale;
        const char *line;
    } cases[] = {{QStringLiteral("en_IN"), "Listening language: en_IN"}, {std::nullopt, nullptr}};
    for (const auto &c : cases) {
        // Each case gets its own window, so a sheet left from the first case cannot be found in
        // the second.
        QWidget window;
        window.resize(420, 800);
        window.show();
        // The task is kept because it becomes ready only when the sheet has closed, and that is
        // what the end of the case waits for.
        auto opening = VoiceTipsSheet::open(&window, c.locale);
        settleEvents();
        auto *tips = child<VoiceTipsSheet>(&window, "voiceTipsSheet");
        ASSERT_NE(tips, nullptr);
        const QStringList texts = labelTexts(tips);
        EXPECT_TRUE(texts.contains("Voice tips & commands"));
        // The quotation marks are part of the titles, so they have to match too.
        for (const char *title : {"\"Done\"", "\"Remove last item\"", "\"Change item\"", "\"Start over\"", "\"Skip customer\""})
            EXPECT_TRUE(texts.contains(title)) << title;
        EXPECT_TRUE(texts.contains("Drops the most recent item from the draft."));
        if (c.line)
            EXPECT_EQ(labelText(tips, "tipsLocale"), c.line);
        else
            EXPECT_EQ(child<QLabel>(tips, "tipsLocale"), nullptr);

        click(&window, "tipsGotIt");
        WAIT_UNTIL(opening.isReady(), waitMs);
        // The task may be ready slightly before the sheet widget is gone, so its removal gets a
        // wait of its own.
        WAIT_EQ(child<VoiceTipsSheet>(&window, "voiceTipsSheet"), nullptr, waitMs);
    }
}
