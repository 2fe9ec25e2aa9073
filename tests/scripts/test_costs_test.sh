#!/usr/bin/env bash
# test_costs_test.sh SOURCE_DIR
# scripts/test-costs: a tree without cost data gets the kept list in CTest's
# own form; a tree with data of its own keeps it; save writes the list back
# from a tree's data, without the failed tests CTest keeps after "---".
set -uo pipefail
costs="$1/scripts/test-costs"
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
fail=0
check() { [ "$2" = "$3" ] || { echo "FAILED: $1: got [$2], expected [$3]"; fail=1; }; }

printf 'A.b 12.5\nC.* 3.0\n' > "$t/list"
"$costs" seed "$t/fresh/Temporary" "$t/list" || fail=1
check "a fresh tree is seeded" "$(cat "$t/fresh/Temporary/CTestCostData.txt")" "$(printf 'A.b 1 12.5\nC.* 1 3.0\n---')"

mkdir -p "$t/own/Temporary"
printf 'A.b 4 7.25\nZ.z 2 40.04\n---\nZ.z\n' > "$t/own/Temporary/CTestCostData.txt"
"$costs" seed "$t/own/Temporary" "$t/list" || fail=1
check "a tree's own data stays" "$(head -n 1 "$t/own/Temporary/CTestCostData.txt")" "A.b 4 7.25"

"$costs" save "$t/own/Temporary" "$t/saved" || fail=1
check "save keeps the costs, sorted, without the failed list" "$(cat "$t/saved")" "$(printf 'A.b 7.2\nZ.z 40.0')"

"$costs" save "$t/none/Temporary" "$t/saved2" 2>/dev/null && { echo "FAILED: save without data succeeded"; fail=1; }
[ -e "$t/saved2" ] && { echo "FAILED: save without data wrote a list"; fail=1; }
"$costs" seed "$t/x/Temporary" "$t/missing" 2>/dev/null && { echo "FAILED: seed from a missing list succeeded"; fail=1; }
[ $fail = 0 ] && echo "test-costs: seeds only a fresh tree, saves a tree's costs"
exit $fail
