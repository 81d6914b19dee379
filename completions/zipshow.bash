# bash completion for zipshow: its options, and archive files and
# directories for the specifications. Installed by `make install` into
# bash-completion's directory; it needs nothing of bash-completion itself.

_zipshow()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local options="-s --short -l --long -v --verbose --json -i --include -x --exclude
                   -r --recover -c --check -t --test -j --jobs -p --print -R --nested
                   --nested-limit -O --charset --timeout -h --help
                   -V --version --"
    # Character sets that archives from other systems' zip tools use most.
    local charsets="CP932 SHIFT_JIS GBK GB18030 BIG5 CP949 CP866 CP1251 CP1252 ISO-8859-2"
    local archives='@(zip|ZIP|jar|JAR|war|ear|apk|aar|whl|egg|jmod|nupkg|xpi|epub|docx|xlsx|pptx|odt|ods|odp|Zip)'

    COMPREPLY=()
    # Bash splits "--charset=CP" at the "=" (COMP_WORDBREAKS): the option
    # and "=" stand before the value's word, or "=" is the word itself.
    local before=
    ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD - 2]}
    if [[ $cur == = ]]; then
        before=$prev
        prev==
        cur=
    fi
    if [[ $prev == = ]]; then
        case $before in
        --charset)
            mapfile -t COMPREPLY < <(compgen -W "$charsets" -- "$cur")
            return 0
            ;;
        --include | --exclude | --nested-limit | --timeout)
            return 0
            ;;
        esac
    fi
    # The value of -i and -x is a glob of member names, that of
    # --nested-limit a size, that of -j a number, that of --timeout seconds:
    # nothing to offer.
    case $prev in
    -i | --include | -x | --exclude | --nested-limit | -j | --jobs | --timeout)
        return 0
        ;;
    -O | --charset)
        mapfile -t COMPREPLY < <(compgen -W "$charsets" -- "$cur")
        return 0
        ;;
    esac
    local ended=0 word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        [[ $word == -- ]] && ended=1
    done
    if ((!ended)) && [[ $cur == -* ]]; then
        if [[ $cur == --include=* || $cur == --exclude=* || $cur == --nested-limit=* ||
            $cur == --jobs=* || $cur == --timeout=* ]]; then
            return 0
        fi
        if [[ $cur == --charset=* ]]; then
            mapfile -t COMPREPLY < <(compgen -P --charset= -W "$charsets" -- "${cur#--charset=}")
            return 0
        fi
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return 0
    fi
    # An http or https URL names an archive on a server: no file to offer
    # (bash splits the word at its ":").
    if [[ $cur == http?(s)://* || ($prev == : && $before == http?(s) && $cur == //*) ]]; then
        return 0
    fi
    local IFS=$'\n'
    local extglob_was
    extglob_was=$(shopt -p extglob)
    shopt -s extglob
    mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X "!*.$archives" -- "$cur")
    eval "$extglob_was"
    # Directories go on: no blank after them.
    compopt -o filenames 2> /dev/null
    return 0
}

complete -F _zipshow zipshow
