# Judges Bundled.csd's log: 20 control periods, in which its two opcodes from bundled opcode
# libraries gave values (lfsr changing, the noise not silent). Prints what it found; exit 0 when
# right. Usage: awk -f bundled-log.awk bundled.log
{
    lines++
    values[$4] = 1
    if ($6 != 0) noise++
}
END {
    for (v in values) distinct++
    printf "%d periods logged, %d lfsr values, %d non-zero noise samples\n", lines, distinct, noise
    exit !(lines == 20 && distinct > 10 && noise > 10)
}
