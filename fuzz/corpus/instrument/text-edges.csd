label text("one")
label text("a", "b",, "c")
groupbox text("Title")
combobox text("x", "y") range(0, 2, 1)
cslider text("only")
button text()
label text(
label text(")
label text("see bounds(5, 6, 7, 8)") bounds(1, 2, 3, 4)
