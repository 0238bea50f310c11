// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/pictures/budget.h"

namespace lumenaro::test {

// Sets the picture loader's memory budget for one test and puts the old one
// back afterwards; 0 keeps the loader's own.
class BudgetGuard
{
public:
    explicit BudgetGuard(qint64 bytes)
        : m_old(bytes > 0 ? decode::setMemoryBudget(bytes) : decode::memoryBudget())
    {
    }
    ~BudgetGuard() { decode::setMemoryBudget(m_old); }
    BudgetGuard(const BudgetGuard &) = delete;
    BudgetGuard &operator=(const BudgetGuard &) = delete;

private:
    qint64 m_old;
};

} // namespace lumenaro::test
