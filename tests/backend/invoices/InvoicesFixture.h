#pragma once

#include "../business/BusinessWorld.h"
#include "InvoicesClient.h"
#include "TestBackend.h"

#include <gtest/gtest.h>
#include <optional>

// A fresh pair of businesses (BusinessWorld) with one more member of A who holds only
// "create_invoice", and the REST client of A's owner.
template <typename Base = ::testing::Test>
class InvoicesFixture : public Base {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        w = BusinessWorld::make();
        QString email;
        invoicer = BusinessWorld::newUser(&email);
        BusinessWorld::join(w.ownerA, w.businessA, invoicer, email, {"create_invoice"});
        owner.emplace(w.ownerA, w.businessA);
    }
    InvoicesClient as(const QString &userId) const { return InvoicesClient(userId, w.businessA); }

    BusinessWorld w;
    QString invoicer;
    std::optional<InvoicesClient> owner;
};
