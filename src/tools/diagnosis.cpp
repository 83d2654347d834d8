#include "tools/diagnosis.hpp"

namespace rill {

std::vector<Diagnosis> diagnose_text(Interpreter&, const std::string&, const std::string&, const std::string&,
                                     const std::map<std::string, std::string>&) {
    return {};
}

}  // namespace rill
