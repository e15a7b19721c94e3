// The vector demosaic loops, written once for every instruction set.
// bayer_simd.cpp includes this file inside one namespace per instruction
// set; that namespace provides KVX_TARGET (the function attribute of the
// set), the vector type V, kBytes (its size) and the operations used below:
// on samples of type T (narrow lanes) Load, And, Xor, Pick, Set1, Avg, Add,
// Sub, Even; on the same samples widened to signed 16-bit (8-bit samples) or
// 32-bit lanes (16-bit samples) Widen_Lo, Widen_Hi, Narrow (which saturates
// to the sample range), W_Set1, W_Add, W_Sub, W_Sll, W_Sra, W_Min, W_Even;
// and Store_Pixels, which interleaves three planes into pixels.
//
// Even and W_Even select the lanes of the run's even columns (counted from
// the run's first column). Widen_Lo and Widen_Hi followed by Narrow give the
// samples back in their order, and keep every lane on a column of the same
// parity.

// (a + b + c + d + 2) >> 2 without leaving the sample width: the truncated
// pair means plus one when both pairs dropped a low bit, averaged with
// rounding.
template <typename T>
KVX_TARGET inline V Mean4(V a, V b, V c, V d) {
    const V one = Set1<T>(1);
    const V lo_ab = And(Xor(a, b), one), lo_cd = And(Xor(c, d), one);
    const V ab = Sub<T>(Avg<T>(a, b), lo_ab), cd = Sub<T>(Avg<T>(c, d), lo_cd);
    return Avg<T>(ab, Add<T>(cd, And(lo_ab, lo_cd)));
}

template <typename T, bool kHigh>
KVX_TARGET inline V Tap(const T* p) {
    return kHigh ? Widen_Hi<T>(Load(p)) : Widen_Lo<T>(Load(p));
}

// One half of a run of the gradient-corrected filters, in wide lanes: every
// candidate for every column, clipped at top, then picked per column.
template <typename T, bool kHigh>
KVX_TARGET inline void Hq_Half(const T* p, std::ptrdiff_t w, bool green_first, V top, V& own, V& green,
                               V& other) {
    const V c = Tap<T, kHigh>(p);
    const V n = Tap<T, kHigh>(p - w), so = Tap<T, kHigh>(p + w);
    const V e = Tap<T, kHigh>(p + 1), we = Tap<T, kHigh>(p - 1);
    const V n2 = Tap<T, kHigh>(p - 2 * w), s2 = Tap<T, kHigh>(p + 2 * w);
    const V e2 = Tap<T, kHigh>(p + 2), w2 = Tap<T, kHigh>(p - 2);
    const V d = W_Add<T>(W_Add<T>(Tap<T, kHigh>(p - w - 1), Tap<T, kHigh>(p - w + 1)),
                         W_Add<T>(Tap<T, kHigh>(p + w - 1), Tap<T, kHigh>(p + w + 1)));
    const V one = W_Set1<T>(1), four = W_Set1<T>(4);
    const V c4 = W_Sll<T, 2>(c);
    const V far = W_Add<T>(W_Add<T>(n2, s2), W_Add<T>(e2, w2));
    // At red and blue: green, and the colour of the diagonals.
    const V cross = W_Add<T>(W_Add<T>(n, so), W_Add<T>(e, we));
    const V g_rb = W_Sra<T, 3>(W_Add<T>(W_Sub<T>(W_Add<T>(W_Sll<T, 1>(cross), c4), far), four));
    const V far3 = W_Add<T>(W_Sll<T, 1>(far), far);
    const V c6 = W_Add<T>(c4, W_Sll<T, 1>(c));
    const V opp = W_Sra<T, 3>(
        W_Add<T>(W_Sub<T>(W_Add<T>(W_Sll<T, 1>(d), c6), W_Sra<T, 1>(W_Add<T>(far3, one))), four));
    // At green: the colour of the row (left and right) and of the column.
    const V base = W_Sub<T>(W_Add<T>(c4, c), d);
    const V h = W_Sra<T, 3>(W_Add<T>(
        W_Add<T>(W_Sub<T>(W_Add<T>(base, W_Sll<T, 2>(W_Add<T>(e, we))), W_Add<T>(e2, w2)),
                 W_Sra<T, 1>(W_Add<T>(W_Add<T>(n2, s2), one))),
        four));
    const V v = W_Sra<T, 3>(W_Add<T>(
        W_Add<T>(W_Sub<T>(W_Add<T>(base, W_Sll<T, 2>(W_Add<T>(n, so))), W_Add<T>(n2, s2)),
                 W_Sra<T, 1>(W_Add<T>(W_Add<T>(e2, w2), one))),
        four));
    // Clip at the top here; Narrow's saturating pack clips below 0.
    const V cc = W_Min<T>(c, top);
    const V g_rb_c = W_Min<T>(g_rb, top), opp_c = W_Min<T>(opp, top);
    const V h_c = W_Min<T>(h, top), v_c = W_Min<T>(v, top);
    const V even = W_Even<T>();
    if (green_first) {
        own = Pick(even, h_c, cc);
        green = Pick(even, cc, g_rb_c);
        other = Pick(even, v_c, opp_c);
    } else {
        own = Pick(even, cc, h_c);
        green = Pick(even, g_rb_c, cc);
        other = Pick(even, opp_c, v_c);
    }
}

// From column x, whose output starts on a kBytes boundary; green_first:
// column x is green; c: the row's red or blue. Returns the first column not
// done.
template <typename T, Vector_Kernel kKernel>
KVX_TARGET int Run(const T* s, std::ptrdiff_t w, T* o, int x, int x_end, bool green_first, int c, int clip_max) {
    constexpr int kStep = kBytes / static_cast<int>(sizeof(T));
    const Interleave_Masks& masks = Masks(kBytes, sizeof(T));
    const V even = Even<T>();
    const V top = W_Set1<T>(clip_max);
    for (; x + kStep <= x_end; x += kStep) {
        const T* p = s + x;
        // own: the row's red or blue; other: the colour of the rows above
        // and below.
        V own, green, other;
        if constexpr (kKernel == Vector_Kernel::Nearest) {
            // The 2x2 block from the pixel: centre, right, below, below right.
            const V centre = Load(p), right = Load(p + 1);
            const V below = Load(p + w), below_right = Load(p + w + 1);
            if (green_first) {
                own = Pick(even, right, centre);
                green = Pick(even, below_right, right);
                other = Pick(even, below, below_right);
            } else {
                own = Pick(even, centre, right);
                green = Pick(even, right, below_right);
                other = Pick(even, below_right, below);
            }
        } else if constexpr (kKernel == Vector_Kernel::Bilinear) {
            const V left = Load(p - 1), centre = Load(p), right = Load(p + 1);
            const V up = Load(p - w), down = Load(p + w);
            const V across = Avg<T>(left, right), upright = Avg<T>(up, down);
            const V cross = Mean4<T>(left, right, up, down);
            const V diag = Mean4<T>(Load(p - w - 1), Load(p - w + 1), Load(p + w - 1), Load(p + w + 1));
            if (green_first) {
                own = Pick(even, across, centre);
                green = Pick(even, centre, cross);
                other = Pick(even, upright, diag);
            } else {
                own = Pick(even, centre, across);
                green = Pick(even, cross, centre);
                other = Pick(even, diag, upright);
            }
        } else {
            V own_lo, green_lo, other_lo, own_hi, green_hi, other_hi;
            Hq_Half<T, false>(p, w, green_first, top, own_lo, green_lo, other_lo);
            Hq_Half<T, true>(p, w, green_first, top, own_hi, green_hi, other_hi);
            own = Narrow<T>(own_lo, own_hi);
            green = Narrow<T>(green_lo, green_hi);
            other = Narrow<T>(other_lo, other_hi);
        }
        Store_Pixels(masks, c == 0 ? own : other, green, c == 0 ? other : own, o + 3 * x);
    }
    return x;
}

template <typename T>
KVX_TARGET int Run_Kernel(Vector_Kernel kernel, const T* s, std::ptrdiff_t w, T* o, int x, int x_end,
                          bool green_first, int c, int clip_max) {
    switch (kernel) {
        case Vector_Kernel::Nearest:
            return Run<T, Vector_Kernel::Nearest>(s, w, o, x, x_end, green_first, c, clip_max);
        case Vector_Kernel::Bilinear:
            return Run<T, Vector_Kernel::Bilinear>(s, w, o, x, x_end, green_first, c, clip_max);
        default:
            return Run<T, Vector_Kernel::Hq_Linear>(s, w, o, x, x_end, green_first, c, clip_max);
    }
}
