// What went wrong, in words: one catalogue of the texts that explain a
// mistake, for the checker's findings and for the reports of a run (error
// output mode 3, the calculator on a terminal), which add them after the
// language's own code. The codes themselves (system.err) never change.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace rill {

struct Interpreter;

// The words for an error the run raised: message is the language's code
// (system.err), statement the text the report shows as its source. Empty
// when the catalogue has nothing to add (a message in words already).
std::string error_words(Interpreter& in, const char* message, const char* statement);

// The edit distance of a and b: the fewest insertions, deletions,
// substitutions and swaps of two neighbouring bytes that turn one into the
// other; limit + 1 for anything above limit (found without filling the
// whole table).
size_t edit_distance(std::string_view a, std::string_view b, size_t limit);

// The candidates closest to word by edit distance when they are close
// enough to be a slip: one edit in a word of up to five bytes, two in a
// longer one; none for a word of one or two bytes, and in one of three no
// byte in place of another ("foo" is no slip of "for"). At most three, in
// the candidates' order; none when word is a candidate itself.
std::vector<std::string_view> closest_words(std::string_view word, const std::vector<std::string_view>& candidates);

// The words a statement may begin with, for suggestions: the keywords of the
// statement table and eval.
const std::vector<std::string_view>& statement_words();

// The names of the program closest to word, as closest_words finds them,
// joined for a message ("print", "print or int"); "" for none. labels:
// among the labels (each with its colon, compared without it); otherwise
// among the keywords and the subroutines (without their '@').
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
// A first word that is no statement and no subroutine: the names close to
// it when there are ("did you mean print?"), a subroutine no line defines
// when there are none, a comment written with # for "#".
std::string unknown_statement(const std::string& name, const std::string& suggestion);
// The same for a name typed alone at the calculator, most often a value
// asked for.
std::string bare_name_at_prompt(const std::string& name, const std::string& suggestion);
std::string keyword_without_arguments(const std::string& keyword);
std::string keyword_takes_nothing(const std::string& keyword);
std::string not_a_statement();
// An eval whose value is another eval, which runs no further.
std::string eval_of_eval();
std::string too_many_call_arguments(int most);
// A subroutine's variable (head: with its '@') that holds no head's line.
std::string no_head_position(const std::string& head);
std::string if_without_then();
std::string if_without_endif();
std::string else_without_endif();
std::string for_without_to();
std::string next_without_for(const std::string& variable);
std::string for_of_next_without_to(const std::string& variable);
// exact: the suggestion is the target with its colon.
std::string no_label(const std::string& target, const std::string& suggestion, bool exact);
std::string target_holds_string(const std::string& target);
std::string target_no_line(const std::string& target);
std::string subroutine_without_end(const std::string& head);
std::string return_without_end();
// A lone = where the expression refuses it, by where it stands; note goes
// before the fix of a condition's.
std::string single_equal_in_condition(const std::string& note = std::string());
std::string single_equal_in_assignment(const std::string& variable);
std::string single_equal_in_argument(const std::string& keyword);
std::string single_equal();
std::string open_bracket();
std::string nested_index();
std::string string_cut_short();
std::string hex_escape_cut_short();
std::string too_many_tokens();
std::string command_not_run();
std::string unterminated_string();
std::string arguments(const ArgumentShape& a, int given);
// A statement of another language that the run takes for no statement
// (x++, x -= 1, elseif, else if, wend, rem ...): its words, or "".
// operator_form: it is x++, x-- or x -= 1 (an operator of another language).
std::string foreign_statement(const char* statement, bool& operator_form);
}  // namespace words

}  // namespace rill
