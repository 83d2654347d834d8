#include "state/statements.hpp"

#include <iterator>

namespace rill {

KeywordList language_keywords() {
    // The words read inside statements and before the table.
    static constexpr std::string_view OTHER_WORDS[] = {"then", "to", "step", "eval", "import"};
    struct Words {
        std::string_view list[STATEMENT_COUNT + std::size(OTHER_WORDS)];
        size_t count = 0;
        Words() {
            for (const StatementRow& row : STATEMENT_ROWS)
                if (row.form == KeywordForm::WORD || row.form == KeywordForm::EXACT)
                    list[count++] = std::string_view(row.keyword, row.length);
            for (std::string_view w : OTHER_WORDS) list[count++] = w;
        }
    };
    static const Words words;
    return KeywordList{words.list, words.count};
}

}  // namespace rill
