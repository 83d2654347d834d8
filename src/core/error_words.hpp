// What went wrong, in words: one catalogue of the texts that explain a
// mistake, for the checker's findings and for the reports of a run (error
// output mode 3, the calculator on a terminal), which add them after the
// language's own code. The codes themselves (system.err) never change.
#pragma once
#include <string>

namespace rill {

struct Interpreter;

// The words for an error the run raised: message is the language's code
// (system.err), statement the text the report shows as its source. Empty
// when the catalogue has nothing to add.
std::string error_words(Interpreter& in, const char* message, const char* statement);

// The name of the program (a keyword, a subroutine without its '@', or a
// label with its ':') closest to word by edit distance, when one is close
// enough to be a slip; "" otherwise. labels: look among labels only.
std::string closest_name(Interpreter& in, const std::string& word, bool labels);

// The arguments a built-in of several arguments takes; nullptr for a
// keyword that takes one expression or a name.
struct ArgumentShape {
    const char* keyword;
    int least, most;
    const char* shape;  // "text,start,length"
};
const ArgumentShape* argument_shape(const char* keyword);

// The catalogue's texts, each as the checker and the reports show it.
namespace words {
std::string unknown_statement(const std::string& name, const std::string& suggestion);
std::string keyword_without_arguments(const std::string& keyword);
std::string keyword_takes_nothing(const std::string& keyword);
std::string not_a_statement();
std::string if_without_then();
std::string if_without_endif();
std::string else_without_endif();
std::string for_without_to();
std::string next_without_for(const std::string& variable);
// exact: the suggestion is the target with its colon.
std::string no_label(const std::string& target, const std::string& suggestion, bool exact);
std::string subroutine_without_end(const std::string& head);
std::string return_without_end();
std::string single_equal();
std::string arguments(const ArgumentShape& a, int given);
// A statement of another language that the run takes for no statement
// (x++, x -= 1, elseif, else if, wend, rem ...): its words, or "".
// operator_form: it is x++, x-- or x -= 1 (an operator of another language).
std::string foreign_statement(const char* statement, bool& operator_form);
}  // namespace words

}  // namespace rill
