#pragma once

#include <QString>
#include <QStringView>

// The title and subtitle over each step of the voice capture sheet, and where the step
// indicator stands in it. Steps are named as the capture flow names them: "customer",
// "confirmCustomer", "item", "confirmItem" and "quantity".
struct VoiceStepCopy {
    QString title;
    QString subtitle;

    static constexpr int stepCount = 5;

    // The steps in the order the flow goes through them.
    static QStringView stepName(int position)
    {
        static constexpr QStringView names[stepCount] = {u"customer", u"confirmCustomer", u"item", u"confirmItem",
                                                         u"quantity"};
        return position >= 0 && position < stepCount ? names[position] : QStringView();
    }

    // The copy of the step at `position` in the order above; the first step's for any other.
    static VoiceStepCopy at(int position)
    {
        switch (position) {
        case 1:
            return {QStringLiteral("Pick the right customer"), QStringLiteral("I found a few matches. Click the correct one.")};
        case 2:
            return {QStringLiteral("Which product?"), QStringLiteral("Say the product name clearly.")};
        case 3:
            return {QStringLiteral("Pick the right item"), QStringLiteral("Click the matching product to continue.")};
        case 4:
            return {QStringLiteral("How many?"), QStringLiteral("Say the quantity \u2014 like \"two\" or \"five kg\".")};
        default:
            return {QStringLiteral("Who's the customer?"), QStringLiteral("Say their name \u2014 or skip to add later.")};
        }
    }

    static VoiceStepCopy of(QStringView step) { return at(positionOf(step)); }

    // The position of a named step; -1 for a name that is none of them.
    static int positionOf(QStringView step)
    {
        for (int position = 0; position < stepCount; ++position)
            if (stepName(position) == step)
                return position;
        return -1;
    }

    // The step indicator's segment: 0 while the customer is asked or confirmed, 1 for the item,
    // 2 for the quantity.
    static int indicatorIndexAt(int position)
    {
        if (position >= 4)
            return 2;
        return position >= 2 ? 1 : 0;
    }
    static int indicatorIndexOf(QStringView step) { return indicatorIndexAt(positionOf(step)); }
};
