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

// Sets the picture loader's work allowance for one test and puts the old
// one back afterwards; an allowance of nothing at all keeps the loader's own.
class WorkAllowanceGuard
{
public:
    explicit WorkAllowanceGuard(decode::WorkAllowance allowance)
        : m_old(allowance.fixed > 0 || allowance.perFileByte > 0 ? decode::setWorkAllowance(allowance)
                                                                  : decode::workAllowance())
    {
    }
    ~WorkAllowanceGuard() { decode::setWorkAllowance(m_old); }
    WorkAllowanceGuard(const WorkAllowanceGuard &) = delete;
    WorkAllowanceGuard &operator=(const WorkAllowanceGuard &) = delete;

private:
    decode::WorkAllowance m_old;
};

} // namespace lumenaro::test
