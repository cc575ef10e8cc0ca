#pragma once
// Inside a test or a fixture's SetUp: skips the test when no PostgreSQL server can start, or
// fails it when the run requires one (TKM_REQUIRE_POSTGRES=1).

#include "support/PostgresServer.h"

#include <gtest/gtest.h>

#define TKM_REQUIRE_POSTGRES_SERVER()                                                              \
    do {                                                                                           \
        auto& postgres_ = ::tkm::test::PostgresServer::shared();                                   \
        if (!postgres_.isRunning()) {                                                              \
            if (::tkm::test::postgresRequired())                                                   \
                FAIL() << "PostgreSQL server did not start: " << postgres_.error().toStdString();  \
            GTEST_SKIP() << "no PostgreSQL server: " << postgres_.error().toStdString();           \
        }                                                                                          \
    } while (false)
