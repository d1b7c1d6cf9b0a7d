/*
 * Builds the bash and fish completion scripts as strings; nothing is printed or saved here. Both
 * walk ToolOptionTable, so a row added there reaches both shells, and the helpers turn command
 * bits and rows into the lists and patterns that the scripts embed. The bash script carries its
 * own logic, which reads the command line at each completion, with the table's names pasted into
 * its case arms. The fish script is a flat list of "complete" lines whose conditions fish
 * evaluates itself.
 */
#include "CompletionScript.h"

#include "ToolOptions.h"

#include <vector>

namespace {

// Ties the word typed for a command to its bit in ToolOptionRow::commands.
struct CommandName {
    const char* name;
    unsigned bit;
};

// The one option that changes what follows export: every file is a MODEL.
constexpr const char* kOutDir = "--out-dir";

// The scripts list commands in this order. The bash script also spells these names out in its last
// case, so a command added only here would be offered as a word but get no file completion there.
const CommandName kCommands[] = { { "info", kForInfo }, { "export", kForExport }, { "render", kForRender } };

// The long names of the options that commands (bits) take, one space apart.
std::string LongNames(unsigned commands)
{
    // A row counts when it shares at least one bit with commands, so passing several bits gives
    // the union of their options, each once and in table order.
    std::string names;
    for (const ToolOptionRow& row : ToolOptionTable()) {
        if (row.commands & commands)
            names += (names.empty() ? "" : " ") + std::string(row.name);
    }
    return names;
}

// A case pattern matching every spelling of the options that take a value,
// such as "--prefix|--jobs|-j".
std::string ValueOptionsPattern()
{
    // Rows whose values have no completion belong here too: the script must know that the next
    // word is a value, or it would take the 4 of "--jobs 4" for the command or a file.
    std::string pattern;
    for (const ToolOptionRow& row : ToolOptionTable()) {
        if (!row.takesValue())
            continue;
        pattern += (pattern.empty() ? "" : "|") + std::string(row.name);
        if (row.shortName)
            pattern += std::string("|-") + row.shortName;
    }
    return pattern;
}

// text as a fish string in single quotes.
std::string FishQuote(const std::string& text)
{
    // Inside single quotes fish treats only the quote and the backslash specially, so it's becomes
    // 'it\'s'. The filter for MODEL below holds both characters, and they must survive until fish
    // runs it as a command.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// The commands that bits names, one space apart.
std::string CommandNames(unsigned bits)
{
    // Names come in the order of kCommands whatever the bits: kForExport | kForRender gives
    // "export render".
    std::string names;
    for (const CommandName& command : kCommands) {
        if (command.bit & bits)
            names += (names.empty() ? "" : " ") + std::string(command.name);
    }
    return names;
}

} // namespace

std::string BashCompletionScript()
{
    std::string values;   // the case arms for option values
    for (const ToolOptionRow& row : ToolOptionTable()) {
        // Without an arm, such an option still matches the pattern of valued options, so the
        // script returns an empty COMPREPLY for its value instead of offering models.
        if (!row.takesValue() || row.completion == ValueCompletion::Nothing)
            continue;
        // The arm has to match both spellings, since $option holds whichever one was typed.
        values += "        " + std::string(row.name) + (row.shortName ? std::string("|-") + row.shortName : "") + ")\n";
        switch (row.completion) {
        case ValueCompletion::Words:
            // The words travel as one quoted argument, which the script's loop over an unquoted $1
            // splits at blanks; a word can therefore hold neither a blank nor a single quote.
            values += "            _zqmtool_reply_words '" + std::string(row.words) + "' ;;\n";
            break;
        case ValueCompletion::Path:
            values += "            _zqmtool_reply_paths -f ;;\n";
            break;
        case ValueCompletion::Folder:
            values += "            _zqmtool_reply_paths -d ;;\n";
            break;
        // Not reached, as these rows were skipped above.
        case ValueCompletion::Nothing:
            break;
        }
    }
    // Each arm replaces the full list that the script starts with, so options narrow to those of
    // the command once one has been typed.
    std::string commandOptions;   // the case arms for the options of each command
    for (const CommandName& command : kCommands)
        commandOptions += "    " + std::string(command.name) + ") options='" + LongNames(command.bit) + "' ;;\n";
    const std::string commandNames = CommandNames(kForEvery);
    // Used twice in the script: to see whether the word before the cursor awaits a value, and to
    // step over values while counting files.
    const std::string valued = ValueOptionsPattern();

    // In "--format=gl" kept as one word, $lead becomes "--format=" and is put back before each
    // reply, because bash replaces the whole word; where bash splits at '=', $lead stays empty.
    // The scan stops before the word being completed. For "zqmtool --jobs 4 export a.zqm " it
    // steps over --jobs and 4, sets command to export and files to 1, so any file is offered for
    // OUT. With --out-dir, models are offered however many files came before. After "--", words
    // with a dash count as files too.
    return "# bash completion for zqmtool, made from its table of options when it was built.\n"
           "# zsh reads it too after: autoload -U bashcompinit && bashcompinit\n"
           "\n"
           "# COMPREPLY from words that start with $cur, after $lead.\n"
           "_zqmtool_reply_words()\n"
           "{\n"
           "    local word\n"
           "    COMPREPLY=()\n"
           "    for word in $1; do\n"
           "        [[ $word == \"$cur\"* ]] && COMPREPLY+=(\"$lead$word\")\n"
           "    done\n"
           "}\n"
           "\n"
           "# COMPREPLY from folders (-d), every file and folder (-f) or .zqm files and\n"
           "# folders (-m) whose names start with $cur, read a line at a time so that a\n"
           "# name may hold spaces or wildcards.\n"
           "_zqmtool_reply_paths()\n"
           "{\n"
           "    local name\n"
           "    compopt -o filenames 2>/dev/null\n"
           "    COMPREPLY=()\n"
           "    case $1 in\n"
           "    -d | -f)\n"
           "        while IFS= read -r name; do COMPREPLY+=(\"$lead$name\"); done < <(compgen \"$1\" -- \"$cur\") ;;\n"
           "    -m)\n"
           "        while IFS= read -r name; do COMPREPLY+=(\"$name\"); done < <(compgen -d -- \"$cur\")\n"
           "        while IFS= read -r name; do\n"
           "            [[ -d $name ]] || COMPREPLY+=(\"$name\")\n"
           "        done < <(compgen -f -X '!*.[zZ][qQ][mM]' -- \"$cur\") ;;\n"
           "    esac\n"
           "}\n"
           "\n"
           "_zqmtool()\n"
           "{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} lead= option=\n"
           "    # bash splits --format=gl at '=' when '=' is in COMP_WORDBREAKS, as it\n"
           "    # is by default; else the word holds both.\n"
           "    if [[ $cur == = ]]; then\n"
           "        option=$prev cur=\n"
           "    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then\n"
           "        option=${COMP_WORDS[COMP_CWORD-2]}\n"
           "    elif [[ $cur == --*=* ]]; then\n"
           "        option=${cur%%=*} lead=${cur%%=*}= cur=${cur#*=}\n"
           "    else\n"
           "        case $prev in\n"
           "        " + valued + ") option=$prev ;;\n"
           "        esac\n"
           "    fi\n"
           "    if [[ -n $option ]]; then\n"
           "        COMPREPLY=()\n"
           "        case $option in\n" +
           values +
           "        esac\n"
           "        return 0\n"
           "    fi\n"
           "\n"
           "    # The command is the first word that is neither an option nor an\n"
           "    # option's value; the files follow it.\n"
           "    local i word command= files=0 ended= outdir=\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        word=${COMP_WORDS[i]}\n"
           "        if [[ -z $ended ]]; then\n"
           "            case $word in\n"
           "            --) ended=1; continue ;;\n"
           "            " + std::string(kOutDir) + " | " + kOutDir + "=*) outdir=1 ;;\n"
           "            esac\n"
           "            case $word in\n"
           "            " + valued + ")\n"
           "                [[ ${COMP_WORDS[i+1]} == = ]] && ((i++))\n"
           "                ((i++))\n"
           "                continue ;;\n"
           "            -?*) [[ ${COMP_WORDS[i+1]} == = ]] && ((i += 2)); continue ;;\n"
           "            esac\n"
           "        fi\n"
           "        if [[ -z $command ]]; then command=$word; else ((files++)); fi\n"
           "    done\n"
           "\n"
           "    local options='" + LongNames(kForEvery) + "'\n"
           "    case $command in\n" +
           commandOptions +
           "    esac\n"
           "    if [[ -z $ended && $cur == -* ]]; then\n"
           "        _zqmtool_reply_words \"$options\"\n"
           "        return 0\n"
           "    fi\n"
           "    case $command in\n"
           "    '') _zqmtool_reply_words '" + commandNames + "' ;;\n"
           "    info) _zqmtool_reply_paths -m ;;\n"
           "    export)\n"
           "        if [[ -n $outdir || $files -eq 0 ]]; then _zqmtool_reply_paths -m\n"
           "        elif [[ $files -eq 1 ]]; then _zqmtool_reply_paths -f\n"
           "        else COMPREPLY=()\n"
           "        fi ;;\n"
           "    render)\n"
           "        if [[ $files -eq 0 ]]; then _zqmtool_reply_paths -m\n"
           "        elif [[ $files -eq 1 ]]; then _zqmtool_reply_paths -f\n"
           "        else COMPREPLY=()\n"
           "        fi ;;\n"
           "    *) COMPREPLY=() ;;\n"
           "    esac\n"
           "    return 0\n"
           "}\n"
           "complete -F _zqmtool zqmtool\n";
}

std::string FishCompletionScript()
{
    // The bare -f turns off file names for every argument, so the later lines must bring them back
    // where they fit, with -F or a list of their own.
    std::string script = "# fish completion for zqmtool, made from its table of options when it was built.\n"
                         "complete -c zqmtool -f\n"
                         "complete -c zqmtool -n __fish_use_subcommand -a " +
                         FishQuote(CommandNames(kForEvery)) + "\n";
    for (const ToolOptionRow& row : ToolOptionTable()) {
        std::string line = "complete -c zqmtool";
        // An option that not every command takes is offered before any command is typed and after
        // one of its own. For export and render the condition reads "__fish_use_subcommand; or
        // __fish_seen_subcommand_from export render".
        if (row.commands != kForEvery)
            line += " -n " + FishQuote("__fish_use_subcommand; or __fish_seen_subcommand_from " +
                                       CommandNames(row.commands));
        if (row.shortName)
            line += std::string(" -s ") + row.shortName;
        // The -l switch wants the name without dashes, so "--prefix" gives "prefix"; this relies
        // on every name in the table starting with two dashes.
        line += " -l " + std::string(row.name + 2);
        // An option without a value gets neither -x nor -r, which leaves the following word to be
        // completed as an ordinary argument.
        if (row.takesValue()) {
            switch (row.completion) {
            case ValueCompletion::Words:
                // With -x a value is required and file names stay out, leaving just these words.
                line += " -x -a " + FishQuote(row.words);
                break;
            case ValueCompletion::Path:
                // A value is required, and -F allows file names in spite of the -f at the top.
                line += " -r -F";
                break;
            case ValueCompletion::Folder:
                // The single quotes keep fish from running the substitution when the script loads;
                // it runs at each completion and so sees the folders of that moment.
                line += " -x -a '(__fish_complete_directories)'";
                break;
            case ValueCompletion::Nothing:
                line += " -x";
                break;
            }
        }
        std::string help = row.help;   // on one line, which fish cuts to fit
        for (char& c : help)
            c = c == '\n' ? ' ' : c;
        line += " -d " + FishQuote(help);
        script += line + "\n";
    }
    // MODEL: .zqm files (in any case) and folders; OUT: any file.
    script += "complete -c zqmtool -n " + FishQuote("__fish_seen_subcommand_from " + CommandNames(kForEvery)) +
              " -a " + FishQuote("(__fish_complete_path (commandline -ct) | string match -r -i -- '^.*(?:\\.zqm|/)\\t.*$')") +
              "\n"
              "complete -c zqmtool -n " +
              FishQuote("__fish_seen_subcommand_from " + CommandNames(kForExport | kForRender)) + " -F\n";
    // The filter for MODEL keeps the tab in its pattern because fish separates a candidate from
    // its description with one. The last line leaves out info, which takes no OUT.
    return script;
}
