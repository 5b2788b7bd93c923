form size(200)
rslider channel("gain"
checkbox bounds(1, 2, 3, 4)
</Vellora>
