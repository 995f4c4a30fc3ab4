#pragma once

#include "SalesDocCustomerFields.h"
#include "SalesDocSearch.h"
#include "models/BusinessProfile.h"
#include "models/Country.h"
#include "models/Customer.h"
#include "models/Item.h"
#include "models/ItemStockValuation.h"
#include "models/TaxRate.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <optional>

// What a sales-document editor works with, read once when it opens. A kind that reads less
// leaves the rest empty (an order reads no tax: its lines are priced without it).
struct SalesDocEditorSetup {
    QList<Item> items;                              // those of the stored lines
    QList<Customer> customers;                      // the stored customer, while active
    bool taxEnabled = false;
    QList<TaxRate> rates;                           // empty while tax is off
    BusinessProfile profile;
    QHash<qint64, ItemStockValuation> valuations;   // of `items`; empty when they could not be read
    std::optional<Country> country;                 // the saved dial code's, else the default
    QString numberPreview;                          // for a new document: the next number
};

// What sets one kind of sales document's editor apart from another's, as data: its words and
// names, the parts its form has and how they are laid out, and what it reads when it opens.
// SalesDocEditor is the one editor; the kind's class adds the stored document and its save.
struct SalesDocEditorKind {
    // A text for a new document and for a stored one.
    struct Words {
        QString create;
        QString edit;
        const QString &of(bool editing) const { return editing ? edit : create; }
    };
    // A multi-line text field under its label; `lines` high.
    struct TextField {
        QString label;
        QString name;
        QString accessibleName;
        QString hint;
        int lines = 3;
    };
    // A summary row's label and the name of its value.
    struct SummaryRow {
        QString label;
        QString name;
    };

    QString screenName;
    Words titles;
    Words saveLabels;
    QString saveName;
    QString saveGlyph;
    // The save button stays in view under the scrolling form instead of ending it.
    bool saveInFooter = false;
    QString savingLabel;            // the save button's text while a save runs; empty: unchanged
    QString failurePrefix;          // put before each failure said; empty: none
    // Each part on a card of its own under its title, else all in one column under headings.
    bool sectioned = false;
    Words intro;                    // a muted line over the form; empty: none

    QString customerTitle;
    SalesDocCustomerFields::Texts customerTexts;
    SalesDocSearch<Customer>::Look customerLook;
    bool dialablePhone = false;     // the phone field asks for a dial pad
    QString linkedNote;             // said once a stored customer is picked; empty: nothing
    // Refused when the customer's name is blank; empty: a document may have no customer name.
    QString customerRequired;

    // A validity date, 15 days from today for a new document.
    bool validity = false;

    QString itemsTitle;
    QString itemHint;
    SalesDocSearch<Item>::Look itemLook;
    int searchDelay = 300;
    // The cost the line sheet shows, from the item's open batches, read when it is added; none:
    // not read. Empty when it could not be read.
    std::function<QCoro::Task<QHash<qint64, ItemStockValuation>>(qint64 itemId)> readCost;

    QString linesTitle;             // sectioned forms only
    QString linesName;
    QString emptyLinesText;
    QString emptyLinesName;
    // Lines set their price and quantity on their card; else a sheet edits them.
    bool editsLinesInPlace = false;

    QString notesTitle;
    QList<TextField> notes;

    QString summaryTitle;
    QString summaryName;            // the summary card's, where it is no section
    std::array<SummaryRow, 3> summary;

    // What the editor reads when it opens: the items `itemIds` and the customer `customerId`
    // that the stored document names; `create` for a new one.
    std::function<QCoro::Task<SalesDocEditorSetup>(bool create, QList<qint64> itemIds, std::optional<qint64> customerId)>
        read;
};
