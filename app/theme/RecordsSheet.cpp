/*
 * Builds the style sheet text for lists, parties, ledgers, business and team pages, sign-in and
 * dashboard by appending rules to one string. Two kinds of placeholder are filled at different
 * times. A %N, a tone's colour at a given alpha, is turned into rgba numbers here, by toned
 * through tint and named. An @name stays in the text until withColours gets the finished string at
 * the end. Rules that differ only in their tone are written once and repeated by toned, and the
 * field look is repeated over field types by fields.
 */
#include "AppColors.h"
#include "AppStyle.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <optional>

namespace {

// Needed for translucent colours only: they must be written out as numbers, so the colour itself
// has to be looked up here. Solid colours stay in the text as @names and never pass through this
// function, so a tone used without any %N is not checked by it.
QColor named(const char *tone)
{
    const std::optional<QColor> colour = AppColors::byName(QString::fromLatin1(tone));
    // Stops a debug build at a tone name the colour table does not have, and prints that name as
    // the message.
    Q_ASSERT_X(colour, "RecordsSheet", tone);
    // Without assertions an unknown tone gives an invalid QColor, whose red, green and blue all
    // read 0. The rule is still well formed, but its tint comes out as a translucent black.
    return colour.value_or(QColor());
}

// A named colour at `alpha` (0 to 255).
QString tint(const char *tone, int alpha)
{
    // Looked up once and then read three times, once for each channel.
    const QColor colour = named(tone);
    // Alpha is written as a whole number on the 0 to 255 scale, not as a fraction: 30 is about 12
    // percent cover and 90 about 35. The colour's own alpha is ignored.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(alpha);
}

// `rule` once per tone: in it, %tone is the tone's name, @tone its colour and %N its colour at
// alpha N (two or three digits).
QString toned(const QString &rule, const QList<const char *> &tones)
{
    // Static, so the pattern is compiled on the first call and shared by the later ones. A single
    // digit such as %8 does not match and would stay in the sheet as it is. The pattern takes up
    // to three digits, so a placeholder must not be followed directly by another digit.
    static const QRegularExpression alpha(QStringLiteral("%(\\d{2,3})"));
    QString rules;
    for (const char *tone : tones) {
        // Works on a fresh copy, since the replacements below use up the placeholders and the next
        // tone needs them again.
        QString one = rule;
        // For the tone success, [tone="%tone"] becomes [tone="success"], which is the value the
        // widget's tone property must have, spelled exactly like the colour's name.
        one.replace(QStringLiteral("%tone"), QLatin1String(tone));
        // Puts in another @name, not a colour: @tone becomes @success and is left for withColours.
        // This is a plain text replacement, so a rule given to toned must not use a colour whose
        // name begins with "tone".
        one.replace(QStringLiteral("@tone"), QLatin1Char('@') + QLatin1String(tone));
        QString filled;
        qsizetype from = 0;
        // The match positions refer to `one`, so the result is built up in a second string.
        // Replacing in place would shift the later positions, because "rgba(...)" is longer than
        // "%18"; the ledgerSummary rule, with %18 and %80, has two to fill.
        for (const QRegularExpressionMatch &match : alpha.globalMatch(one)) {
            // Copies the text between the previous placeholder and this one, then the tint in
            // place of the placeholder.
            filled += one.mid(from, match.capturedStart() - from) + tint(tone, match.captured(1).toInt());
            from = match.capturedEnd();
        }
        // Adds what follows the last placeholder. For a rule with no %N, `from` is still 0 and
        // `filled` is empty, so this adds the whole rule.
        rules += filled + one.mid(from);
    }
    return rules;
}

// Every tone a ledger's texts, pills and glyphs take.
const QList<const char *> ledgerTones{"success",     "loss",          "bank",      "lent",         "opening",
                                      "expense",     "receivable",    "inputTax",  "loanGiven",    "loanTaken",
                                      "manualEntry", "purchaseEntry", "saleEntry", "paymentEntry", "reversalEntry",
                                      "brand",       "muted",         "error",     "centralTax",   "stateTax",
                                      "interStateTax"};

// The forms' field look for every field of `types` under `within`.
QString fields(const QString &within, const QStringList &types, const QString &radius)
{
    // `state` is glued to the type without a space, so ":focus" asks about the field itself; an
    // empty state gives the plain selectors. `within` is repeated for every type because a comma
    // begins a new selector. With QWidget[look="ledgerSheet"] and two types this gives
    // "QWidget[look="ledgerSheet"] QLineEdit, QWidget[look="ledgerSheet"] QPlainTextEdit".
    const auto each = [&](const QString &state) {
        QStringList selectors;
        for (const QString &type : types)
            selectors << within + QLatin1Char(' ') + type + state;
        return selectors.join(QStringLiteral(", "));
    };
    // The selectors and the radius go into one arg call, which fills both places in a single pass,
    // so a percent sign inside a selector would not be taken for a placeholder. The focus rule
    // sets the border alone and leaves radius, fill and padding to the first rule. `types` must
    // not be empty, or both rules would have no selector.
    return QStringLiteral("%1 { background: @surface; border: 1px solid @border; border-radius: %2; padding: 8px 10px;"
                          " color: @text; }")
               .arg(each({}), radius)
           + QStringLiteral("%1 { border: 1px solid @brand; }").arg(each(QStringLiteral(":focus")));
}

} // namespace

// Lists, parties, ledgers, the business's own pages, the store and the dashboard: the rules of their looks.
QString AppStyle::recordsSheet()
{
    // The ledger sheets below pass their own shorter list, without the combo box, and a radius of
    // 12px.
    const QStringList formFields{QStringLiteral("QLineEdit"), QStringLiteral("QPlainTextEdit"), QStringLiteral("QComboBox")};
    QString rules;
    // Pages whose fields all take the forms' look.
    rules += QStringLiteral("QWidget[look=\"formPage\"] { background: @page; }")
             + fields(QStringLiteral("QWidget[look=\"formPage\"]"), formFields, QStringLiteral("10px"))
             + QStringLiteral("QWidget[look=\"formPage\"] QComboBox:disabled { color: @muted; background: @page; }")
             + fields(QStringLiteral("QWidget[look=\"fieldsWithin\"]"), formFields, QStringLiteral("10px"))
             + QStringLiteral("QWidget[look=\"fieldsWithin\"] QComboBox:disabled { color: @muted; background: @page; }");

    // The ledgers.
    rules += toned(QStringLiteral("QLabel[look=\"ink\"][tone=\"%tone\"] { color: @tone; background: transparent; border: none; }"),
                   ledgerTones);
    // One rule for each ledger tone. For success it reads [tone="success"] { color: @success;
    // background: rgba(r,g,b,30); ... }, with the numbers of that same colour. A label with the
    // look but a tone outside the list gets neither ink nor fill from here.
    rules += toned(QStringLiteral("QLabel[look=\"ledgerPill\"][tone=\"%tone\"] { color: @tone; background: %30;"
                                  " border-radius: 8px; padding: 2px 8px; }"),
                   ledgerTones);
    // Made for two tones only; a badge with a further tone needs that tone added to this list.
    rules += toned(QStringLiteral("QLabel[look=\"ledgerBadge\"][tone=\"%tone\"] { color: @tone; background: %30;"
                                  " border-radius: 8px; padding: 2px 10px; }"),
                   {"success", "loanGiven"});
    rules += toned(QStringLiteral("QLabel[look=\"ledgerGlyph\"][tone=\"%tone\"] { color: @tone; background: %30; border-radius: 8px; }"),
                   ledgerTones);
    rules += toned(QStringLiteral("QLabel[look=\"ledgerAvatar\"][tone=\"%tone\"] { color: @tone; background: %30; border-radius: 19px; }"),
                   ledgerTones);
    rules += toned(QStringLiteral("QLabel[look=\"ledgerAccountGlyph\"][tone=\"%tone\"] { background: %30; color: @tone; border-radius: 10px; }"),
                   ledgerTones);
    rules += QStringLiteral("QFrame[look=\"ledgerAccountCard\"] { background: @surface; border: 1px solid @border; border-radius: 16px; }");
    rules += QStringLiteral("QFrame[look=\"ledgerCard\"] { background: @surface; border: 1px solid @border; border-radius: 14px; }"
                            "QFrame[look=\"ledgerQuietCard\"] { background: @quietSurface; border: 1px solid @border; border-radius: 14px; }");
    // Fill and border are the same colour at two strengths, 18 and 80 out of 255, roughly 7 and 31
    // percent.
    rules += toned(QStringLiteral("QFrame[look=\"ledgerSummary\"][tone=\"%tone\"] { background: %18; border: 1px solid %80; border-radius: 14px; }"),
                   ledgerTones);
    // A list of one still goes through toned, because that is what turns %14 and %90 into colours;
    // added as plain text they would stay in the sheet.
    rules += toned(QStringLiteral("QFrame[look=\"ledgerOpeningCard\"][tone=\"%tone\"] { background: %14; border: 1px solid %90; border-radius: 14px; }"),
                   {"opening"});
    // Mixes both kinds of placeholder: the border is computed here, while @surface passes through
    // toned untouched.
    rules += toned(QStringLiteral("QFrame[look=\"ledgerLoanCard\"][tone=\"%tone\"] { background: @surface; border: 1px solid %90; border-radius: 14px; }"),
                   ledgerTones);
    rules += toned(QStringLiteral("QFrame[look=\"ledgerLoanPanel\"][tone=\"%tone\"] { background: %22; border: 1px solid %90; border-radius: 16px; }"),
                   ledgerTones);
    // The disabled rule has to follow the toned ones. [look][tone] and [look]:disabled weigh the
    // same, since a state counts like a property, and in a tie the later rule wins. Placed first,
    // it would leave a disabled button in its tone's colours.
    rules += toned(QStringLiteral("QPushButton[look=\"ledgerAction\"][tone=\"%tone\"] { background: %24; color: @tone; border: 1px solid %70;"
                                  " border-radius: 12px; font-weight: 600; }"),
                   ledgerTones)
             + QStringLiteral("QPushButton[look=\"ledgerAction\"]:disabled { background: @idleFill; color: @idleText; border-color: @idleBorder; }");
    // The same tie as for ledgerAction, so again the disabled rule comes last. It changes the fill
    // only; the text stays white and the shape is kept.
    rules += toned(QStringLiteral("QPushButton[look=\"ledgerFilledAction\"][tone=\"%tone\"] { background: @tone; color: white;"
                                  " border-radius: 12px; font-weight: 600; }"),
                   ledgerTones)
             + QStringLiteral("QPushButton[look=\"ledgerFilledAction\"]:disabled { background: @busyFill; }");
    // The checked rule changes only the border's colour, so width and radius come from the rule
    // before it and the tab keeps its outline.
    rules += QStringLiteral("QPushButton[look=\"ledgerTab\"] { background: @surface; border: 1px solid @border; border-radius: 12px; color: @brand; }"
                            "QPushButton[look=\"ledgerTab\"]:checked { background: @brand; color: @surface; border-color: @brand; font-weight: 600; }");
    rules += QStringLiteral("QPushButton[look=\"ledgerSave\"] { background: @brand; color: white; border-radius: 12px; font-weight: 600;"
                            " padding: 0 14px; }"
                            "QPushButton[look=\"ledgerSave\"]:disabled { background: @busyFill; }"
                            "QPushButton[look=\"ledgerNoteSave\"] { background: @brand; color: white; border-radius: 10px; padding: 6px 16px; }");

    // The ledger's bottom sheets.
    rules += QStringLiteral("QWidget[look=\"ledgerSheet\"] { background: @surface; }")
             + fields(QStringLiteral("QWidget[look=\"ledgerSheet\"]"), {QStringLiteral("QLineEdit"), QStringLiteral("QPlainTextEdit")},
                      QStringLiteral("12px"))
             + QStringLiteral("QLabel[look=\"ledgerSheetTitle\"] { font-size: 16pt; font-weight: 700; color: @text; }"
                              "QLabel[look=\"ledgerSheetSubtitle\"] { color: @muted; }"
                              "QLabel[look=\"ledgerSheetLabel\"] { font-weight: 600; color: @text; margin-top: 6px; }"
                              "QLabel[look=\"ledgerPrefix\"] { color: @brand; font-weight: 600; }"
                              "QLabel[look=\"ledgerRoute\"] { font-weight: 600; color: @text; background: @page; border-radius: 10px;"
                              " padding: 8px; }"
                              "QPushButton[look=\"ledgerSheetCancel\"] { background: @surface; border: 1px solid @border;"
                              " border-radius: 14px; color: @text; font-weight: 600; }"
                              "QPushButton[look=\"ledgerUseFull\"] { border: 1px solid @brand; border-radius: 12px; color: @brand;"
                              " background: @surface; padding: 0 12px; font-weight: 600; }"
                              "QPushButton[look=\"ledgerChip\"] { background: @surface; color: @manualEntry; border: 1px solid @border;"
                              " border-radius: 12px; }");
    // Here the order does not matter: look, tone and :checked together outweigh the plain
    // ledgerChip rule above. A chip with any other tone, or with none, looks the same checked as
    // unchecked. The border grows from 1px to 2px when checked.
    rules += toned(QStringLiteral("QPushButton[look=\"ledgerChip\"][tone=\"%tone\"]:checked { background: %28; color: @tone;"
                                  " border: 2px solid @tone; border-radius: 12px; font-weight: 600; }"),
                   {"success", "loss", "bank"});

    // Customers and suppliers.
    rules += QStringLiteral(
        "QLabel[look=\"partyIntro\"] { color: @muted; font-size: 14px; }"
        "QLabel[look=\"partyCaption\"] { color: @muted; font-size: 12px; }"
        "QLabel[look=\"partyFigure\"] { color: @text; font-size: 22px; font-weight: 700; }"
        "QFrame[look=\"partySearchBox\"] { background: @surface; border: 1px solid @border; border-radius: 10px; }"
        "QFrame[look=\"partySearchBox\"] QLineEdit { border: none; background: transparent; }"
        "QLabel[look=\"partyQuiet\"] { color: @muted; }"
        "QLabel[look=\"partyListTitle\"] { font-size: 17px; font-weight: 700; color: @text; }"
        "QPushButton[look=\"partyButton\"] { background: @surface; color: @text; border: 1px solid @border; border-radius: 10px;"
        " padding: 8px 18px; font-weight: 600; }"
        "QPushButton[look=\"partyButton\"][filled=\"true\"] { background: @brand; color: white; border: 1px solid @brand; }"
        "QFrame[look=\"partyEmptyBox\"] { background: @surface; border: 1px dashed @border; border-radius: 14px; }"
        "QLabel[look=\"partyEmptyGlyph\"] { font-size: 30px; }"
        "QLabel[look=\"partyEmptyTitle\"] { font-size: 16px; font-weight: 600; color: @text; }"
        "QLabel[look=\"partyIcon\"] { background: @chip; border-radius: 12px; font-size: 18px; color: @brand; }"
        "QLabel[look=\"partyName\"] { font-size: 15px; font-weight: 600; color: @text; }"
        "QLabel[look=\"partyDetails\"] { color: @muted; font-size: 13px; }"
        "QLabel[look=\"partyTags\"] { color: @brand; font-size: 12px; }"
        "QToolButton[look=\"partyAction\"] { background: @page; border: 1px solid @border; border-radius: 10px; color: @text;"
        " font-size: 15px; }"
        "QFrame[look=\"partyDocumentRow\"] { background: @surface; border: 1px solid @border; border-radius: 12px; }"
        "QFrame[look=\"partyDocumentRow\"]:focus { border-color: @brand; }"
        "QLabel[look=\"partyFormHeading\"] { font-size: 24px; font-weight: 700; color: @text; background: transparent; border: none; }"
        "QDialog[look=\"partyDialog\"] { background: @surface; }"
        "QLabel[look=\"partyDialogTitle\"] { font-size: 18px; font-weight: 600; color: @text; }");
    // Has no %N, so toned only fills in the tone's name and no colour is looked up here.
    rules += toned(QStringLiteral("QPushButton[look=\"partyDialogChoice\"][tone=\"%tone\"] { color: @tone; font-weight: 600;"
                                  " padding: 8px 12px; border: none; }"),
                   {"muted", "brand", "error"});

    // The business's own pages.
    rules += QStringLiteral(
        "QLabel[look=\"businessBadge\"] { background: @chip; border-radius: 12px; border: none; }"
        "QLabel[look=\"businessGlyphBox\"] { background: @surface; border: 1px solid @border; border-radius: 18px; }"
        // The box's labels take the box's ground too.
        "QFrame[look=\"businessPreview\"], QFrame[look=\"businessPreview\"] QFrame { background: @chip; border-radius: 10px; }"
        "QLabel[look=\"businessImagePreview\"] { background: @chip; border-radius: 10px; color: @muted; }"
        "QPushButton[look=\"businessRemove\"] { color: @error; border: none; }"
        "QFrame[look=\"dangerCard\"] { background: @dangerFill; border: 1px solid @dangerBorder; border-radius: 14px; }"
        "QLabel[look=\"dangerLine\"] { background: @dangerFill; border-radius: 10px; padding: 10px; }"
        "QWidget[look=\"fieldsWithin\"] QLineEdit[matches=\"true\"]:focus { border: 1px solid @error; }");

    // The team and the tax rates.
    rules += QStringLiteral(
        "QLabel[look=\"teamNote\"] { background: @chip; border-radius: 12px; padding: 12px; }"
        "QLabel[look=\"teamWideNote\"] { background: @chip; border-radius: 12px; padding: 14px; }"
        "QFrame[look=\"teamPreset\"] { border: 1px solid @border; border-radius: 12px; }"
        "QFrame[look=\"teamPreset\"][selected=\"true\"] { border: 2px solid @brand; }"
        "QLabel[look=\"teamGlyphRound\"] { background: @chip; border-radius: 36px; }"
        "QFrame[look=\"teamRule\"] { color: @border; }"
        "QLabel[look=\"teamAvatar\"] { border-radius: 10px; }"
        "QLabel[look=\"teamAvatar\"][status=\"active\"] { background: @joinedFill; }"
        "QLabel[look=\"teamAvatar\"][status=\"pending\"] { background: @pendingFill; }"
        "QLabel[look=\"teamAvatar\"][status=\"revoked\"] { background: @revokedFill; }"
        "QLabel[look=\"teamCode\"] { border: 1px solid @border; border-radius: 10px; padding: 12px; }"
        "QPushButton[look=\"taxRemove\"] { color: @error; border: none; font-size: 16px; }"
        "QPushButton[look=\"taxSheetClose\"] { border-radius: 16px; background: @chip; border: none; }"
        "QLabel[look=\"taxNote\"] { background: @chip; border-radius: 10px; padding: 10px; }");

    // Signing in, the member's home and the report sheets.
    rules += QStringLiteral(
        "QLabel[look=\"appMark\"] { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 @brand, stop:1 @brandLight);"
        " border-radius: 13px; color: white; }"
        "QLabel[look=\"appMark\"][large=\"true\"] { border-radius: 20px; }"
        "QLineEdit#passwordField { lineedit-password-character: 8226; }"
        "QPushButton[look=\"authLink\"] { border: none; background: transparent; color: @brand; font-weight: 600; font-size: 14px;"
        " padding: 8px; }"
        "QPushButton[look=\"authLink\"]:disabled { color: @muted; }"
        "QWidget[look=\"authDecoration\"] { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 @text, stop:1 @brandDeep); }"
        "QPushButton[look=\"authBack\"] { border: none; background: transparent; font-size: 22px; color: @text; padding: 6px 10px; }"
        "QPushButton[look=\"authResend\"] { border: none; background: transparent; color: @brand; font-size: 14px; font-weight: 600;"
        " text-decoration: underline; }"
        "QPushButton[look=\"authResend\"]:disabled { color: @muted; text-decoration: none; }"
        "QPushButton[look=\"reportSheetEntry\"] { text-align: left; padding-left: 12px; border: none; font-size: 14px; color: @text; }"
        "QPushButton[look=\"reportSheetEntry\"]:hover { background: @page; }"
        "QPushButton[look=\"reportExportButton\"] { border: none; font-size: 12px; font-weight: bold; color: @loss; }"
        "QPushButton[look=\"reportExportButton\"]:disabled { color: @muted; }");

    // The dashboard.
    rules += QStringLiteral(
        "QLabel[look=\"alertTile\"] { background: @error; border: none; border-radius: 10px; }"
        "QFrame[look=\"netWorthCard\"] { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 @brand, stop:1 @brandLight);"
        " border-radius: 18px; }"
        "QLabel[look=\"statusChip\"] { border-radius: 8px; padding: 2px 8px; }"
        "QLabel[look=\"statusChip\"][status=\"paid\"] { color: @success; background: @paidFill; }"
        "QLabel[look=\"statusChip\"][status=\"partial\"] { color: @partialInk; background: @partialFill; }"
        "QLabel[look=\"statusChip\"][status=\"unpaid\"] { color: @error; background: @unpaidFill; }"
        "QLabel[look=\"statusChip\"][status=\"other\"] { color: @manualEntry; background: @otherFill; }"
        "QPushButton[look=\"quickAddButton\"] { background: @brand; color: white; border: none; border-radius: 28px; font-size: 28px; }"
        "QPushButton[look=\"quickAddButton\"]:hover { background: @brandPressed; }");

    // Runs once, after the last rule is added; anything appended later would keep its @names.
    // Sections of equal weight are settled by order here too. The line edit of a partySearchBox on
    // a formPage matches both sections while it has no focus, and the party rule, coming later,
    // takes away its border and fill but keeps the form's padding.
    return withColours(rules);
}
