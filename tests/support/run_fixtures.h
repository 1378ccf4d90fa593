// What a removal run reads from its window, and a yield that lets a test act
// between rows, for tests that drive a run.
#pragma once

#include <functional>
#include <string>

#include "engine/options.h"
#include "run/run.h"
#include "services/services.h"

namespace cleftwise::test {

// The markers and options of a run, and its results folder, as plain fields.
class RunFieldValues : public RunFields {
public:
    RemovalOptions o{"<", ">", "", 0, 0};
    std::string folder;
    std::string startMarker() const override { return o.start; }
    std::string endMarker() const override { return o.end; }
    std::string resultsFolder() const override { return folder; }
    RemovalOptions removalOptions() const override { return o; }
};

// A yield that calls hook with its number, from 1.
class NumberedYield : public Yielder {
public:
    std::function<void(int)> hook;
    int calls = 0;
    void yield() override {
        ++calls;
        if (hook)
            hook(calls);
    }
};

}  // namespace cleftwise::test
