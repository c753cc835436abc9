#!/usr/bin/env bash
# Fails when code outside the platform layer, the removal gate and the Quarantine store moves,
# copies over, trashes or deletes a file directly. Every such effect on a user's file goes
# through core::RemovalGate, which checks the file just before it leaves; Vellomar's own
# scratch and state files are listed below with the reason they may be handled directly.
set -euo pipefail
cd "$(dirname "$0")/.."

# Files that may call the file effects themselves: file:reason.
allowed=(
  "src/core/quarantine/QuarantineIntent.cpp:the store's own note of a change in progress"
  "src/core/scan/ScanIndex.cpp:the scan's own index file"
  "src/state/HousekeepingController.cpp:housekeeping of Vellomar's own scratch folders"
  "src/stability/StabilityHistoryStore.cpp:the stability history Vellomar writes"
  "src/utilities/DiskAnalysisSnapshot.cpp:the Disk Analysis snapshot Vellomar writes"
  "src/settings/updates/DirectFeedUpdater.cpp:the update download staging"
  "src/settings/updates/PartialDownloadNote.cpp:the unfinished update download it noted, and the note"
  "src/automation/AutomationRun.cpp:the files of an automated run"
  "src/automation/ScreenshotCapture.cpp:a capture it has just created and could not finish"
  "src/automation/UITestSeeds.cpp:the seeded files of an automated run"
  "src/compress/CompressionController.cpp:compress scratch and outputs Vellomar wrote"
  "src/compress/OutputCheck.cpp:a compress output Vellomar wrote and rejected"
  "src/compress/PhotoEncoder.cpp:a compress output Vellomar wrote and abandoned"
  "src/compress/NewFileWriter.cpp:a compress output Vellomar was writing and abandoned"
  "src/compress/StagedResultJournal.cpp:compress outputs Vellomar staged, and its note of them"
  "src/compress/ResultPlacement.cpp:compress outputs Vellomar staged and names; originals go through the gate"
  "src/filerules/FileRulesStore.cpp:setting aside Vellomar's own unreadable rules file"
)

# The calls that move, copy over, trash or delete. Vellomar's own functions that are named
# like them and go through the gate are told apart by their receiver or their declaration.
calls='\b(moveFile|copyFile|moveToTrash|removeRegularFile|removeTree)[[:space:]]*\(|QFile::(remove|rename)[[:space:]]*\(|\.(remove[[:space:]]*\(\)|rename[[:space:]]*\(|removeRecursively[[:space:]]*\()'
ours='([Gg]ate(\(\))?(\.|->)[A-Za-z]+\(|utilities::moveToTrash\(|m_engine->moveToTrash\(|UtilityEngine::moveToTrash\(|(>|void|Outcome)[[:space:]]+moveToTrash\(|RemovalGate::[A-Za-z]+\()'

is_allowed() {
  local file="$1" entry
  for entry in "${allowed[@]}"; do
    [[ "${entry%%:*}" == "$file" ]] && return 0
  done
  return 1
}

status=0
while IFS= read -r hit; do
  file="${hit%%:*}"
  rest="${hit#*:}"
  text="${rest#*:}"
  case "$file" in
    src/platform/*|src/core/quarantine/RemovalGate.*|src/core/quarantine/QuarantineStore*) continue ;;
  esac
  [[ "$text" =~ ^[[:space:]]*// ]] && continue
  if [[ "$text" =~ $ours ]] && ! [[ "$(sed -E "s/$ours//g" <<<"$text")" =~ $calls ]]; then
    continue
  fi
  is_allowed "$file" && continue
  echo "Direct file effect outside the removal gate: $hit" >&2
  status=1
done < <(grep -rnE "$calls" src --include='*.cpp' --include='*.h' || true)

if [[ $status -ne 0 ]]; then
  echo "Route these through core::RemovalGate, or add Vellomar's own scratch file to the list in $0 with its reason." >&2
fi
exit $status
