# Distinct memcheck errors of valgrind logs: the kind of error, the function it happened in and
# the first function of this project on its stack, with how often each was seen.
# Usage: awk -f memcheck_summary.awk LOG...   (or a test's output, with ==PID== prefixes)
function flush() {
  if (kind != "") counts[kind " | at " at " | " ours]++
  kind = ""; at = ""; ours = ""
}
{ sub(/^==[0-9]+== ?/, "") }
/^(Conditional jump|Use of uninitialised|Syscall param|Invalid (read|write|free)|Mismatched|Source and destination|[0-9,]+ .*bytes in [0-9,]+ blocks are (definitely|indirectly))/ {
  flush(); kind = $0; sub(/ bytes in .*blocks are /, " bytes ... ", kind); next
}
kind != "" && /^   (at|by) 0x/ {
  frame = $0
  sub(/^   (at|by) 0x[0-9A-Fa-f]+: /, "", frame)
  gsub(/\(anonymous namespace\)::/, "", frame)
  sub(/\(.*$/, "", frame)
  sub(/ $/, "", frame)
  if (at == "") at = frame
  if (ours == "" && frame ~ /corvelle::|^Row|^Convert|^Decode|^Copy|^Import|^PutBand|^Undo/) ours = frame
  next
}
/^$/ { flush() }
END {
  flush()
  for (k in counts) printf "%6d  %s\n", counts[k], k
}
