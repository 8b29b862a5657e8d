#!/usr/bin/env bash
# The system's reasons in the tool's messages are UTF-8 on a French Windows,
# whose ANSI code page (1252) would give "Acc\xE8s refus\xE9": wine takes the
# user's language from LANG.
#
#   utf8_reasons.sh WINDOWS_CLI_EXE WINE
set -euo pipefail
windows_cli=$1
wine=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/coupilo-reasons-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/dossier.mp3"
: >"$work/a.mp3"
status=0
(cd "$work" && LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8 \
   "$wine" "$windows_cli" join -o joint.mp3 a.mp3 dossier.mp3 >/dev/null 2>"$work/err") || status=$?
failures=0
if [ "$status" != 1 ]; then
  echo "FAIL exit $status, not 1"; failures=$((failures + 1))
fi
# A folder opened as an input: ERROR_ACCESS_DENIED, in French.
if ! grep -qF "Fichier : dossier.mp3 (Accès refusé)" "$work/err"; then
  echo "FAIL the reason is not the French words in UTF-8:"; od -c "$work/err" | tail -4
  failures=$((failures + 1))
fi
if ! iconv -f UTF-8 -t UTF-8 "$work/err" >/dev/null 2>&1; then
  echo "FAIL standard error is not UTF-8"; failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
