#pragma once

#include "../business/BusinessWorld.h"
#include "PartiesClient.h"
#include "TestBackend.h"

#include <gtest/gtest.h>
#include <optional>

// A fresh pair of businesses, and the REST client of business A's owner.
template <typename Base = ::testing::Test>
class PartiesFixture : public Base {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        w = BusinessWorld::make();
        owner.emplace(w.ownerA, w.businessA);
    }
    BusinessWorld w;
    std::optional<PartiesClient> owner;
};
