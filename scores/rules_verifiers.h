// The verifiers of the rules versions the service accepts: a journal names the rules it was
// recorded under (journal/rules_versions.txt), and only a verifier built for those rules replays it
// rightly. Beside the verifier program of this build (quorix-scores-verify) may stand those of
// other versions, named after it with the version (quorix-scores-verify-rules-3), as an older
// release installed them; each says which rules it plays when asked (--rules-version).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace scores {

// Version to verifier program.
using RulesVerifiers = std::map<uint64_t, std::string>;

// The rules version a verifier program says it plays (run with --rules-version, a few seconds at
// most); false when it cannot say.
bool askRulesVersion(const std::string& program, uint64_t& version);

// The verifiers found: `program` itself for the version it plays (this build's when it cannot say),
// and each program beside it named PROGRAM-rules-N that says it plays version N. A program that cannot say, or says
// another version than its name, is left out with a line in `notes`.
RulesVerifiers findRulesVerifiers(const std::string& program, std::vector<std::string>& notes);

// The rules version a journal names; false when its header is not a whole one (the replay then
// refuses it as the journal's fault).
bool journalRulesVersion(const std::string& journal, uint64_t& version);

// The versions verified, as a refusal lists them ("1, 2 and 4").
std::string versionsText(const RulesVerifiers& verifiers);

}  // namespace scores
