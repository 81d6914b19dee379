// Entry facts as the walk hands them on and as a sink must also take them:
// the walk judges a name printable ASCII or not (name_printable), and a sink
// copies such a name as it is. The unit tests of the forms run each record
// both ways, and the lines must not differ.
#pragma once

#include "names/names.h"
#include "zip/entry_facts.h"

#include <string>
#include <vector>

struct JudgedFacts {
    EntryFacts facts;
    std::string way; // for a test's trace
};

// `facts` without the judgement and, when its name is printable, with it.
inline std::vector<JudgedFacts> both_ways(const EntryFacts& facts)
{
    std::vector<JudgedFacts> ways{{facts, ""}};
    ways[0].facts.name_printable = false;
    if (name_printable(facts.name)) {
        ways.push_back({facts, ", judged printable"});
        ways[1].facts.name_printable = true;
    }
    return ways;
}
