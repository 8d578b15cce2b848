# Compares every value of a host's dump with velmora-plcsim's memory dump:
#   awk -f compare_dumps.awk SIM_DUMP HOST_DUMP
# SIM_DUMP lines: "station S area A HEX" (bit areas one byte per 8 points,
# word areas two bytes per word, high byte first). HOST_DUMP lines:
# "station S area A address TEXT count N values V ..." (TEXT with or without
# the 0x mark; V: one digit per bit
# point, four hex digits per word). Prints the first few differences and, last,
# "VALUES <compared> WRONG <differing>".
function hexval(c) { return index("0123456789abcdef", tolower(c)) - 1 }
FNR == NR { memory[$2 " " $4] = $5; next }
$1 == "station" {
  station = $2; area = $4; text = $6; count = $8; values = $10
  sub(/^0x/, "", text)
  address = 0
  for (i = 1; i <= length(text); i++) address = address * 16 + hexval(substr(text, i, 1))
  if (area == 3 || area == 8) address -= 32768
  bytes = memory[station " " area]
  for (k = 0; k < count; k++) {
    total++
    if (area >= 7) {
      got = substr(values, 4 * k + 1, 4); want = substr(bytes, 4 * (address + k) + 1, 4)
    } else {
      p = address + k; byte = substr(bytes, 2 * int(p / 8) + 1, 2)
      v = hexval(substr(byte, 1, 1)) * 16 + hexval(substr(byte, 2, 1))
      want = int(v / 2 ^ (p % 8)) % 2; got = substr(values, k + 1, 1)
    }
    if (got != want "") {
      wrong++
      if (shown++ < 5) printf "    station %s area %s point %d: host %s, simulator %s\n", station, area, address + k, got, want
    }
  }
}
END { printf "VALUES %d WRONG %d\n", total, wrong }
