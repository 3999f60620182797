#!/usr/bin/env bash
# Puts small faults into a scratch copy of the tree one at a time and runs
# the tests that should notice each one; prints "killed" (a test failed) or
# "survived" (every test passed) per fault, and the score. A tool for people
# looking for rules the tests do not hold; it sets no threshold.
#
#   scripts/mutate.sh [--list FILE] [--only REGEX] [--work DIR] [--limit SECONDS] [--jobs N]
#
# --list   the mutations (default tests/mutations.txt; its head describes the format)
# --only   run only the mutations whose names match the extended regex
# --work   scratch directory, kept for the next run (default: a new temporary
#          one, removed at the end); a kept one builds much faster next time
# --limit  seconds each mutation's build and each test run may take (default 300)
# --jobs   parallel build and test jobs (default 6)
#
# The real tree is never changed: the tracked files are copied into the
# scratch directory and built there.
set -uo pipefail
shopt -u patsub_replacement 2>/dev/null || true

root=$(cd "$(dirname "$0")/.." && pwd)
list=$root/tests/mutations.txt
only=""
work=""
limit=300
jobs=6

usage()
{
    sed -n '6,14p' "$0" | sed 's/^# \{0,1\}//'
    exit "$1"
}

while (($#)); do
    case $1 in
    --list) list=$(realpath "$2"); shift 2 ;;
    --only) only=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --limit) limit=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h | --help) usage 0 ;;
    *) echo "mutate: unknown argument '$1'" >&2; usage 2 ;;
    esac
done
[[ -f $list ]] || { echo "mutate: no list $list" >&2; exit 2; }
[[ $limit =~ ^[0-9]+$ && $jobs =~ ^[0-9]+$ ]] || { echo "mutate: --limit and --jobs take numbers" >&2; exit 2; }

# ---- the list: blocks of "key: value" lines, see tests/mutations.txt
names=() files=() tests=() finds=() repls=() extras=()
add_entry()
{
    [[ -n ${e_name:-} ]] || return 0
    if [[ -z ${e_file:-} || -z ${e_tests:-} || -z ${e_find+set} || -z ${e_repl+set} ]]; then
        echo "mutate: $list: mutation '$e_name' needs file, tests, find and repl" >&2
        exit 2
    fi
    if [[ -z $only || $e_name =~ $only ]]; then
        names+=("$e_name") files+=("$e_file") tests+=("$e_tests")
        finds+=("$e_find") repls+=("$e_repl") extras+=("${e_build:-}")
    fi
}
decode()
{
    local v=$1
    v=${v//'\\'/$'\x01'}
    v=${v//'\n'/$'\n'}
    v=${v//'\t'/$'\t'}
    printf '%s' "${v//$'\x01'/\\}"
}
lineNo=0
while IFS= read -r line || [[ -n $line ]]; do
    ((++lineNo))
    [[ -z ${line//[[:space:]]/} || $line == \#* ]] && continue
    key=${line%%:*}
    value=${line#*:}
    value=${value# }
    case $key in
    name) add_entry; unset e_name e_file e_tests e_find e_repl e_build; e_name=$value ;;
    file) e_file=$value ;;
    tests) e_tests=$value ;;
    find) e_find=$(decode "$value") ;;
    repl) e_repl=$(decode "$value") ;;
    build) e_build=$value ;;
    *) echo "mutate: $list:$lineNo: unknown key '$key'" >&2; exit 2 ;;
    esac
done <"$list"
add_entry
((${#names[@]})) || { echo "mutate: no mutations selected" >&2; exit 2; }

# ---- the scratch copy and its build
keep=1
if [[ -z $work ]]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/zendrak-mutate.XXXXXX")
    keep=0
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
tree=$work/tree
build=$work/build
logs=$work/logs
mkdir -p "$tree" "$logs"
cleanup()
{
    ((keep)) || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start=$SECONDS
echo "mutate: copying the tree into $tree"
# Only files whose content differs are copied (and so get a new time): a kept
# build then rebuilds what changed, and a file restored after a mutation stays
# newer than what was built from the mutation.
tracked=$(cd "$root" && git ls-files -z | tr '\0' '\n') ||
    { echo "mutate: could not list the tree's files (is $root a git checkout?)" >&2; exit 2; }
while IFS= read -r f; do
    [[ -f $root/$f ]] || continue
    if ! cmp -s "$root/$f" "$tree/$f"; then
        mkdir -p "$(dirname "$tree/$f")"
        cp "$root/$f" "$tree/$f" || { echo "mutate: could not copy $f" >&2; exit 2; }
    fi
done <<<"$tracked"

# Paths relative to the scratch directory: compiler caches are shared by
# every run, whatever temporary directory it has.
export CCACHE_BASEDIR=$work CCACHE_NOHASHDIR=1
export ZENDRAK_NONINTERACTIVE=1 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1
echo "mutate: configuring $build"
cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$logs/configure.log" 2>&1 ||
    { echo "mutate: configuring failed, see $logs/configure.log" >&2; keep=1; exit 1; }

run_ctest=(ctest --test-dir "$build" --no-tests=error --timeout "$limit" -j "$jobs")
if [[ -z ${DISPLAY:-} ]] && command -v xvfb-run >/dev/null; then
    run_ctest=(xvfb-run -a -s "-screen 0 1024x768x24" "${run_ctest[@]}")
fi

# The programs a ctest pattern runs: everything of build/bin its commands name.
targets_of()
{
    ctest --test-dir "$build" -R "$1" --show-only=json-v1 2>/dev/null |
        grep -o "$build/bin/[A-Za-z0-9_.+-]*" | sed 's|.*/||' | sort -u
}

# Tests are listed once their programs are built: the first build is the
# whole tree, unmutated; each mutation then rebuilds only what its tests run.
echo "mutate: building the tree (unmutated)"
timeout $((limit * 6)) cmake --build "$build" -j "$jobs" >"$logs/baseline-build.log" 2>&1 ||
    { echo "mutate: the unmutated build failed, see $logs/baseline-build.log" >&2; keep=1; exit 1; }
echo "mutate: running the tests of every mutation (unmutated)"
mapfile -t patterns < <(printf '%s\n' "${tests[@]}" | sort -u)
for pattern in "${patterns[@]}"; do
    echo "== $pattern" >>"$logs/baseline-tests.log"
    if ! timeout "$limit" "${run_ctest[@]}" -R "$pattern" >>"$logs/baseline-tests.log" 2>&1; then
        echo "mutate: the tests '$pattern' fail without any mutation, see $logs/baseline-tests.log" >&2
        keep=1
        exit 1
    fi
done
echo "mutate: baseline ready after $((SECONDS - start)) s"

# ---- one mutation after another
count_of()
{
    # Occurrences of the literal text $2 in the string $1.
    local text=$1 piece=$2 rest
    rest=${text//"$piece"/}
    echo $(((${#text} - ${#rest}) / ${#piece}))
}
slurp()
{
    # The whole file, trailing newlines included.
    local content
    content=$(cat "$1" && printf x) || return 1
    printf '%s' "${content%x}"
}

killed=0 survived=0 other=0
results=()
for i in "${!names[@]}"; do
    name=${names[$i]} file=${files[$i]} pattern=${tests[$i]}
    find=${finds[$i]} repl=${repls[$i]}
    log=$logs/$name.log
    t0=$SECONDS
    result=""
    path=$tree/$file
    if [[ ! -f $path ]]; then
        result="no such file"
    else
        original=$(slurp "$path")
        n=0
        [[ -n $find ]] && n=$(count_of "$original" "$find")
        if ((n == 0)); then
            result="not found"
        elif ((n > 1)); then
            result="ambiguous ($n)"
        fi
    fi
    if [[ -z $result ]]; then
        printf '%s' "${original/"$find"/"$repl"}" >"$path"
        mapfile -t wanted < <(targets_of "$pattern")
        read -r -a extra <<<"${extras[$i]}"
        wanted+=("${extra[@]}")
        if ((${#wanted[@]} == 0)); then
            result="no tests"
        elif ! timeout "$limit" cmake --build "$build" -j "$jobs" --target "${wanted[@]}" >"$log" 2>&1; then
            result="no build"
        else
            timeout "$limit" "${run_ctest[@]}" -R "$pattern" >>"$log" 2>&1
            rc=$?
            if ((rc == 0)); then
                result="survived"
            elif ((rc == 124)) || grep -q '\*\*\*Timeout' "$log"; then
                # A fault that makes a test hang is caught too.
                result="killed (time)"
            else
                result="killed"
            fi
        fi
        printf '%s' "$original" >"$path"
    fi
    case $result in
    killed*) ((++killed)) ;;
    survived) ((++survived)) ;;
    *) ((++other)) ;;
    esac
    line=$(printf '%-44s %-14s %4d s' "$name" "$result" $((SECONDS - t0)))
    results+=("$line")
    echo "$line"
done

echo
echo "mutation                                     result          time"
printf '%s\n' "${results[@]}"
scored=$((killed + survived))
if ((scored > 0)); then
    echo "score: $killed of $scored killed ($((100 * killed / scored))%); $other not scored; $((SECONDS - start)) s"
else
    echo "score: nothing scored; $other not scored; $((SECONDS - start)) s"
fi
((keep)) && echo "logs: $logs"
exit 0
