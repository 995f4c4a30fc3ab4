// The figures the voice sheet's views draw and write: the orb's scale, rings and highlight,
// the confidence dots, the listening dot, the step copy and the texts of rows and summary.
#include "screens/voice/ConfidenceDots.h"
#include "screens/voice/DraftSummaryCard.h"
#include "screens/voice/ListeningDot.h"
#include "screens/voice/VoiceOrb.h"
#include "screens/voice/VoiceRowText.h"
#include "screens/voice/VoiceStepCopy.h"
#include "screens/voice/VoiceStepIndicator.h"

#include "VoiceTestItems.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// Leaving out the phone gives a customer without one, which is all the summary tests need.
Customer customerOf(const QString &name, const QString &phone = {})
{
    Customer customer;
    customer.name = name;
    customer.phone = phone;
    return customer;
}

} // namespace

TEST(VoiceOrbFigures, ScaleFollowsPulseAndTheBoundedSoundLevelOnlyWhileListening)
{
    // While listening the scale is 1 + 0.04 × pulse + 0.08 × (level + 2) / 12, with the level held
    // between −2 and 10. Pulse 0.5 at level 4 gives 1 + 0.02 + 0.04 = 1.06. At rest only the pulse
    // counts, with the smaller weight 0.012. A level that is not a number adds nothing, so it
    // cannot spoil the drawing.
    const struct {
        bool listening;
        double pulse, level, scale;
    } cases[] = {
        {false, 0, 0, 1.0},
        {false, 1, 0, 1.012},
        {false, 0.5, 10, 1.006},          // the sound level counts only while listening
        {true, 0, -2, 1.0},
        {true, 0, -50, 1.0},              // below −2 counts as −2
        {true, 0, 10, 1.08},
        {true, 0, 400, 1.08},             // above 10 counts as 10
        {true, 1, 10, 1.12},
        {true, 0.5, 4, 1 + 0.02 + 0.08 * 6 / 12},
        {true, 1, 0, 1 + 0.04 + 0.08 * 2 / 12},
        {true, 0, std::numeric_limits<double>::quiet_NaN(), 1.0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(VoiceOrb::scale(c.listening, c.pulse, c.level), c.scale, 1e-9)
            << c.listening << " pulse " << c.pulse << " level " << c.level;
}

TEST(VoiceOrbFigures, RingsWidenEasingOutAndFadeWithTheirPhase)
{
    // The phase is the fraction of ripple + offset, eased as 1 − (1 − phase)³. The diameter grows
    // from 68 by 56 times that value, and the opacity falls from 0.28 by the same share. Phase 0.1
    // eases to 1 − 0.729 = 0.271, so the ring is about 83.2 wide with opacity about 0.204.
    const struct {
        double ripple, offset, diameter, opacity;
    } cases[] = {
        {0, 0, 68, 0.28},
        {0.5, 0, 68 + 56 * 0.875, 0.28 * 0.125},   // out-cubic: 1 − (1 − 0.5)³
        {0.25, 0.25, 68 + 56 * 0.875, 0.28 * 0.125},
        {0.9, 0.6, 68 + 56 * 0.875, 0.28 * 0.125}, // the phase wraps round: 1.5 is 0.5
        {0.5, 0.5, 68, 0.28},                      // a whole turn starts again
        {0.1, 0, 68 + 56 * 0.271, 0.28 * 0.729},
    };
    for (const auto &c : cases) {
        const VoiceOrb::Ring ring = VoiceOrb::ring(c.ripple, c.offset);
        EXPECT_NEAR(ring.diameter, c.diameter, 1e-6) << c.ripple << " + " << c.offset;
        EXPECT_NEAR(ring.opacity, c.opacity, 1e-6) << c.ripple << " + " << c.offset;
    }
    // Near the end of its phase a ring is almost at its widest and almost gone.
    const VoiceOrb::Ring late = VoiceOrb::ring(0.999, 0);
    // The phase stops just short of 1, since at 1 it would wrap and the ring would be back at 68.
    // The widest a ring comes to is 124.
    EXPECT_GT(late.diameter, 123.99);
    EXPECT_LT(late.opacity, 0.001);
    // The three rings are spread over the phase: never two at once at the same size.
    const VoiceOrb::Ring a = VoiceOrb::ring(0.2, VoiceOrb::ringOffsets[0]);
    // Size grows with phase, so the three sizes rise in the order of the offsets. This holds early
    // in the ripple. Once a ring has passed the end of its phase it is small again and the order
    // changes.
    const VoiceOrb::Ring b = VoiceOrb::ring(0.2, VoiceOrb::ringOffsets[1]);
    const VoiceOrb::Ring c = VoiceOrb::ring(0.2, VoiceOrb::ringOffsets[2]);
    EXPECT_LT(a.diameter, b.diameter);
    EXPECT_LT(b.diameter, c.diameter);
}

TEST(VoiceOrbFigures, HighlightArcSitsInsideTheButtonOverItsTopLeft)
{
    // The circle lies 4 inside the shorter side and is centred on the longer one: a 100 × 74
    // button gives 74 − 8 = 66 across, starting at (100 − 66) / 2 = 17. The opacity runs from 0.18
    // to 0.30 with the pulse, so 0.5 gives 0.24.
    const struct {
        QSizeF button;
        double pulse;
        QRectF rect;
        double opacity;
    } cases[] = {
        {{74, 74}, 0, {4, 4, 66, 66}, 0.18},
        {{74, 74}, 1, {4, 4, 66, 66}, 0.30},
        {{100, 74}, 0.5, {17, 4, 66, 66}, 0.24},   // the shorter side sets the circle
    };
    for (const auto &c : cases) {
        const VoiceOrb::Arc arc = VoiceOrb::highlight(c.button, c.pulse);
        EXPECT_EQ(arc.rect, c.rect);
        EXPECT_NEAR(arc.opacity, c.opacity, 1e-9);
        // −153° sweeping 81° clockwise, in QPainter's counterclockwise degrees.
        EXPECT_DOUBLE_EQ(arc.startDegrees, 153);
        EXPECT_DOUBLE_EQ(arc.sweepDegrees, -81);
    }
}

TEST(VoiceOrbFigures, PulseAndRippleRunAsTheOrbExpects)
{
    // setCurrentTime() moves an animation without running it, so the values can be read with no
    // waiting.
    QObject owner;
    QVariantAnimation *pulse = VoiceOrb::makePulse(&owner);
    EXPECT_EQ(pulse->duration(), 1500);
    // A loop count of -1 repeats until stopped. Within one loop the pulse rises to 1 at the
    // halfway point, 750 ms, and is back at 0.5 after three quarters, so it meets the next loop
    // without a jump.
    EXPECT_EQ(pulse->loopCount(), -1);
    pulse->setCurrentTime(0);
    EXPECT_DOUBLE_EQ(pulse->currentValue().toDouble(), 0);
    pulse->setCurrentTime(750);
    EXPECT_DOUBLE_EQ(pulse->currentValue().toDouble(), 1);
    pulse->setCurrentTime(1125);
    EXPECT_DOUBLE_EQ(pulse->currentValue().toDouble(), 0.5);

    QVariantAnimation *ripple = VoiceOrb::makeRipple(&owner);
    EXPECT_EQ(ripple->duration(), 2200);
    EXPECT_EQ(ripple->loopCount(), -1);
    ripple->setCurrentTime(1100);
    // The ripple runs evenly, with half the time giving half the value. The easing is added later
    // by VoiceOrb::ring, and easing here as well would apply it twice.
    EXPECT_DOUBLE_EQ(ripple->currentValue().toDouble(), 0.5);
}

TEST(VoiceViewFigures, ConfidenceDotsAndListeningDot)
{
    // The limits 0.86 and 0.70 belong to the higher count, as the values just below them show. One
    // dot is the least, even for a score of zero or less.
    const struct {
        double score;
        int filled;
    } cases[] = {{1.0, 3}, {0.86, 3}, {0.8599, 2}, {0.70, 2}, {0.6999, 1}, {0.1, 1}, {0, 1}, {-1, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(ConfidenceDots::filledFor(c.score), c.filled) << c.score;
        // The widget must show the same count as the static function gives.
        EXPECT_EQ(ConfidenceDots(c.score).filled(), c.filled) << c.score;
    }
    EXPECT_DOUBLE_EQ(ListeningDot::scaleFor(0), 0.85);
    EXPECT_DOUBLE_EQ(ListeningDot::scaleFor(1), 1.25);
}

TEST(VoiceViewFigures, StepCopyAndIndicatorFollowTheStep)
{
    // Five steps share three indicator positions: each confirm step stays on the position of the
    // question it belongs to, so the indicator does not move while the user picks a match.
    const struct {
        const char16_t *step;
        const char *title, *subtitle;
        int indicator;
    } cases[] = {
        {u"customer", "Who's the customer?", "Say their name \u2014 or skip to add later.", 0},
        {u"confirmCustomer", "Pick the right customer", "I found a few matches. Click the correct one.", 0},
        {u"item", "Which product?", "Say the product name clearly.", 1},
        {u"confirmItem", "Pick the right item", "Click the matching product to continue.", 1},
        {u"quantity", "How many?", "Say the quantity \u2014 like \"two\" or \"five kg\".", 2},
    };
    for (const auto &c : cases) {
        const VoiceStepCopy copy = VoiceStepCopy::of(c.step);
        EXPECT_EQ(copy.title, QString::fromUtf8(c.title));
        EXPECT_EQ(copy.subtitle, QString::fromUtf8(c.subtitle));
        EXPECT_EQ(VoiceStepCopy::indicatorIndexOf(c.step), c.indicator);
        // Name to position and back must return the same name, which ties the two lookups together
        // for all five steps.
        EXPECT_EQ(VoiceStepCopy::stepName(VoiceStepCopy::positionOf(c.step)), QStringView(c.step));
    }
    // A name that is not a step gives -1, so callers must check before using the result as an
    // index.
    EXPECT_EQ(VoiceStepCopy::positionOf(u"review"), -1);

    using Marker = VoiceStepIndicator::Marker;
    // Rows are the active position and columns the segment: with position 1 active, segment 0 is
    // done, 1 is active and 2 comes later.
    const Marker expected[3][3] = {{Marker::Active, Marker::Later, Marker::Later},
                                   {Marker::Done, Marker::Active, Marker::Later},
                                   {Marker::Done, Marker::Done, Marker::Active}};
    for (int active = 0; active < 3; ++active)
        for (int segment = 0; segment < 3; ++segment) {
            EXPECT_EQ(VoiceStepIndicator::markerFor(segment, active), expected[active][segment]) << active << segment;
            // barColourFor(0, 0) stands for the colour of a reached bar. Bars up to and including
            // the active one share it, and later bars must differ.
            EXPECT_EQ(VoiceStepIndicator::barColourFor(segment, active) == VoiceStepIndicator::barColourFor(0, 0),
                      segment <= active)
                << active << segment;
        }
}

TEST(VoiceViewFigures, RowSubtitlesOfCustomersAndItems)
{
    // The phone is trimmed before it is shown, and one made only of spaces counts as missing.
    const struct {
        const char *phone, *subtitle;
    } phones[] = {{"98450 12345", "98450 12345"}, {"  98450 12345 ", "98450 12345"}, {"", "No phone"}, {"   ", "No phone"}};
    for (const auto &c : phones)
        EXPECT_EQ(VoiceRowText::customerSubtitle(customerOf("Green Valley", c.phone)), QString::fromUtf8(c.subtitle)) << c.phone;

    const struct {
        // The bullet appears only between two texts. A blank SKU, spaces included, leaves the unit
        // alone with no stray bullet in front.
        const char *sku, *unit, *subtitle;
    } items[] = {{"RICE-5", "kg", "RICE-5 \u2022 kg"}, {"", "kg", "kg"}, {"  ", "Piece", "Piece"}, {"A1", "Box", "A1 \u2022 Box"}};
    for (const auto &c : items)
        EXPECT_EQ(VoiceRowText::itemSubtitle(itemOf("Rice", c.sku, c.unit)), QString::fromUtf8(c.subtitle)) << c.sku;

    // Rows keep the order and the scores of the matches. The order matters because a tapped row is
    // reported by its index.
    const QList<VoiceMatchList::Row> rows =
        VoiceRowText::customerRows({{customerOf("Green Valley", " "), 0.9}, {customerOf("Gupta Stores", "12345"), 0.7}});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].label, "Green Valley");
    EXPECT_EQ(rows[0].subtitle, "No phone");
    EXPECT_DOUBLE_EQ(rows[1].score, 0.7);
    const QList<VoiceMatchList::Row> itemRows = VoiceRowText::itemRows({{itemOf("Basmati Rice", "BR-1", "kg"), 0.95}});
    ASSERT_EQ(itemRows.size(), 1);
    EXPECT_EQ(itemRows[0].subtitle, QString::fromUtf8("BR-1 \u2022 kg"));
}

TEST(VoiceViewFigures, DraftSummaryTexts)
{
    VoiceInvoiceDraft draft;
    EXPECT_EQ(DraftSummaryCard::headerLine(draft), QString::fromUtf8("No customer set \u00B7 0 items"));
    draft.customer = customerOf("Green Valley");
    EXPECT_EQ(DraftSummaryCard::headerLine(draft), QString::fromUtf8("Green Valley \u00B7 0 items"));
    // The header counts lines, not quantities: one line of quantity 2 is still "1 item", in the
    // singular.
    draft.lines.append({itemOf("Rice", "", "kg"), 2});
    EXPECT_EQ(DraftSummaryCard::headerLine(draft), QString::fromUtf8("Green Valley \u00B7 1 item"));
    draft.lines.append({itemOf("Sugar", "", "kg"), 1});
    draft.lines.append({itemOf("Soap", "", "Piece"), 3});
    EXPECT_EQ(DraftSummaryCard::headerLine(draft), QString::fromUtf8("Green Valley \u00B7 3 items"));
    // Clearing the customer leaves the lines alone, so the count stays at 3.
    draft.customer.reset();
    EXPECT_EQ(DraftSummaryCard::headerLine(draft), QString::fromUtf8("No customer set \u00B7 3 items"));

    // Whole quantities have no decimals and others get exactly two, so 2.5 becomes "2.50" and
    // 1.333 becomes "1.33". A million has to be written out in full, not with an exponent.
    const struct {
        double quantity;
        const char *unit, *text;
    } quantities[] = {
        {2, "kg", "Qty 2 kg"},     {2.5, "kg", "Qty 2.50 kg"},       {0.25, "litre", "Qty 0.25 litre"},
        {1.333, "kg", "Qty 1.33 kg"}, {12, "Piece", "Qty 12 Piece"}, {1000000, "g", "Qty 1000000 g"},
    };
    for (const auto &c : quantities)
        EXPECT_EQ(DraftSummaryCard::quantityText({itemOf("Rice", "", c.unit), c.quantity}), QString::fromUtf8(c.text))
            << c.quantity;
}
