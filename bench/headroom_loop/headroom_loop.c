/* An independent loop for the headroom stage's figures: the stage's offline measurement
 * written again in plain C on the system's FluidSynth, with nothing of the program's own.
 * The same settings, parts, sends and chords, the same blocks and median; its medians and the
 * stage's "headroom" "counts" at the same buffer should agree within the machine's noise.
 *
 *   headroom_loop [--set-polyphony] [--sequencer] [--realtime-threads] SOUNDFONT PERIOD_SIZE
 *                 COUNT...
 *
 * Prints one line per count: the notes, the median block in percent of its budget, the most
 * voices that sounded after a strike (4 a note when every note sounded) and the library's
 * warnings. By default a count that needs more voices than the synthesizer has gets a
 * synthesizer built for it, as the stage does; --set-polyphony grows the running one with
 * fluid_synth_set_polyphony instead, which the library's event queue, sized when the
 * synthesizer is made, does not follow: events are lost ("Ringbuffer full") and the figures
 * with them. It is there to show that. --sequencer registers an idle sequencer on the
 * synthesizer, as the program's engine has one, to see what that adds. --realtime-threads
 * leaves the library's extra synthesis threads at its realtime priority ("audio.realtime-prio"
 * 60), as a live synthesizer has them, where the stage sets 0: run by a user who may have
 * realtime scheduling, three SCHED_FIFO threads then share processors with the rendering
 * thread, which the realtime ones preempt, and the medians move between runs by as much as
 * 1.4 times.
 */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* The few declarations needed, as FluidSynth 2.3's public headers give them
 * (include/fluidsynth/settings.h, synth.h, log.h, seq.h, seqbind.h, version.h); the types
 * stay opaque, and fluid_seq_id_t is a short there. */
typedef struct fluid_settings_opaque fluid_settings_t;
typedef struct fluid_synth_opaque fluid_synth_t;
typedef struct fluid_sequencer_opaque fluid_sequencer_t;
typedef void (*fluid_log_function_t)(int level, const char* message, void* data);
enum { FLUID_PANIC, FLUID_ERR, FLUID_WARN };

static struct {
    fluid_settings_t* (*new_fluid_settings)(void);
    void (*delete_fluid_settings)(fluid_settings_t* settings);
    int (*fluid_settings_setint)(fluid_settings_t* settings, const char* name, int val);
    int (*fluid_settings_setnum)(fluid_settings_t* settings, const char* name, double val);
    fluid_synth_t* (*new_fluid_synth)(fluid_settings_t* settings);
    void (*delete_fluid_synth)(fluid_synth_t* synth);
    int (*fluid_synth_sfload)(fluid_synth_t* synth, const char* filename, int reset_presets);
    void (*fluid_synth_set_gain)(fluid_synth_t* synth, float gain);
    int (*fluid_synth_reverb_on)(fluid_synth_t* synth, int fx_group, int on);
    int (*fluid_synth_chorus_on)(fluid_synth_t* synth, int fx_group, int on);
    int (*fluid_synth_program_select)(fluid_synth_t* synth, int chan, int sfont_id, int bank_num,
                                      int preset_num);
    int (*fluid_synth_cc)(fluid_synth_t* synth, int chan, int ctrl, int val);
    int (*fluid_synth_noteon)(fluid_synth_t* synth, int chan, int key, int vel);
    int (*fluid_synth_process)(fluid_synth_t* synth, int len, int nfx, float* fx[], int nout,
                               float* out[]);
    int (*fluid_synth_get_active_voice_count)(fluid_synth_t* synth);
    int (*fluid_synth_set_polyphony)(fluid_synth_t* synth, int polyphony);
    fluid_log_function_t (*fluid_set_log_function)(int level, fluid_log_function_t fun, void* data);
    char* (*fluid_version_str)(void);
    fluid_sequencer_t* (*new_fluid_sequencer2)(int use_system_timer);
    short (*fluid_sequencer_register_fluidsynth)(fluid_sequencer_t* seq, fluid_synth_t* synth);
    void (*delete_fluid_sequencer)(fluid_sequencer_t* seq);
} fs;

/* The workload: eight parts (channel, bank, program) with their reverb and chorus sends. */
static const int PARTS[8][3] = {
    {0, 0, 0},   /* acoustic grand piano */
    {1, 0, 48},  /* string ensemble */
    {2, 0, 16},  /* drawbar organ */
    {3, 0, 89},  /* warm pad */
    {8, 0, 33},  /* fingered electric bass */
    {9, 128, 0}, /* standard drum kit */
    {11, 0, 24}, /* nylon-string guitar */
    {12, 0, 61}, /* brass section */
};
enum {
    PART_COUNT = 8,
    COPY_STRIDE = 16, /* a part's copies sit 16 channels apart, so 9 stays the drums */
    KEYS = 128,
    DRUMS = 9,
    LOWEST_KEY = 36,
    DRUM_KEYS = 44, /* the drums cycle through keys 36..79 */
    VELOCITY = 96,
    REVERB_SEND_CC = 91,
    CHORUS_SEND_CC = 93,
    REVERB_SEND = 90,
    CHORUS_SEND = 70,
    ALL_SOUND_OFF = 120,
    SAMPLE_RATE = 44100,
    TRIAL_VOICES = 4096, /* the trials' synthesizer */
    MAX_VOICES = 65535,  /* "synth.polyphony" tops out here */
    MAX_CHANNELS = 256,  /* and "synth.midi-channels" here */
    VOICES_PER_NOTE = 4, /* the reference SoundFont's layers */
    UNTIMED_BLOCKS = 50, /* the first blocks of a count warm up */
    CHORD_BLOCKS = 200,  /* a new chord every this many blocks */
    FREEING_BLOCKS = 16, /* untimed renders at most for silenced voices to return */
};
static const double MEASURE_SECONDS = 1.5;

static int warnings;

static void count_warning(int level, const char* message, void* data) {
    (void)data;
    /* The first few are worth reading; a full event queue repeats its warning per event. */
    if (++warnings <= 3) {
        fprintf(stderr, "fluidsynth (%d): %s\n", level, message);
    }
}

static int load_library(void) {
    void* lib = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "headroom_loop: cannot open libfluidsynth.so.3: %s\n", dlerror());
        return 0;
    }
#define BIND(name)                                                                                 \
    do {                                                                                           \
        *(void**)(&fs.name) = dlsym(lib, #name);                                                   \
        if (fs.name == NULL) {                                                                     \
            fprintf(stderr, "headroom_loop: libfluidsynth.so.3 lacks %s\n", #name);                \
            return 0;                                                                              \
        }                                                                                          \
    } while (0)
    BIND(new_fluid_settings);
    BIND(delete_fluid_settings);
    BIND(fluid_settings_setint);
    BIND(fluid_settings_setnum);
    BIND(new_fluid_synth);
    BIND(delete_fluid_synth);
    BIND(fluid_synth_sfload);
    BIND(fluid_synth_set_gain);
    BIND(fluid_synth_reverb_on);
    BIND(fluid_synth_chorus_on);
    BIND(fluid_synth_program_select);
    BIND(fluid_synth_cc);
    BIND(fluid_synth_noteon);
    BIND(fluid_synth_process);
    BIND(fluid_synth_get_active_voice_count);
    BIND(fluid_synth_set_polyphony);
    BIND(fluid_set_log_function);
    BIND(fluid_version_str);
    BIND(new_fluid_sequencer2);
    BIND(fluid_sequencer_register_fluidsynth);
    BIND(delete_fluid_sequencer);
#undef BIND
    return 1;
}

static double now_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* The voices a count gets: never fewer than the trials' synthesizer has. */
static int voices_for(int notes) {
    long voices = (long)notes * VOICES_PER_NOTE;
    if (voices < TRIAL_VOICES) {
        voices = TRIAL_VOICES;
    }
    return voices > MAX_VOICES ? MAX_VOICES : (int)voices;
}

/* A pitched part's i-th key (i < 128): every other semitone upwards from 36 + phase, then the
 * semitones between those, then the keys below 36 + phase going down. No key twice in a
 * chord, since a key struck again on its channel would end the voices it sounds. */
static int pitched_key(int i, int phase) {
    const int first = LOWEST_KEY + phase;
    const int up = (KEYS - first + 1) / 2;  /* first, first + 2, ... up to 127 */
    const int between = (KEYS - first) / 2; /* first + 1, first + 3, ... */
    if (i < up) {
        return first + 2 * i;
    }
    i -= up;
    if (i < between) {
        return first + 1 + 2 * i;
    }
    return first - 1 - (i - between);
}

struct loop {
    const char* soundfont;
    int period;
    int copies; /* copies of the eight parts beyond the parts themselves */
    fluid_settings_t* settings;
    fluid_synth_t* synth;
    int with_sequencer;
    int realtime_threads;
    fluid_sequencer_t* sequencer;
    int voices;
    float *left, *right;
};

static void release_all(struct loop* l) {
    for (int copy = 0; copy <= l->copies; ++copy) {
        for (int p = 0; p < PART_COUNT; ++p) {
            fs.fluid_synth_cc(l->synth, PARTS[p][0] + copy * COPY_STRIDE, ALL_SOUND_OFF, 0);
        }
    }
}

/* notes / 8 on each part, in the parts' order; a part's notes past its 128 keys go on to its
 * copies, 128 a copy. */
static void strike(struct loop* l, int notes, int phase) {
    const int per_part = notes / PART_COUNT;
    for (int p = 0; p < PART_COUNT; ++p) {
        const int channel = PARTS[p][0];
        for (int i = 0; i < per_part; ++i) {
            const int k = i % KEYS;
            const int key = channel == DRUMS ? LOWEST_KEY + k % DRUM_KEYS : pitched_key(k, phase);
            fs.fluid_synth_noteon(l->synth, channel + (i / KEYS) * COPY_STRIDE, key, VELOCITY);
        }
    }
}

static void destroy_synth(struct loop* l) {
    if (l->sequencer != NULL) { /* first: it is registered on the synthesizer */
        fs.delete_fluid_sequencer(l->sequencer);
        l->sequencer = NULL;
    }
    if (l->synth != NULL) {
        fs.delete_fluid_synth(l->synth);
        l->synth = NULL;
    }
    if (l->settings != NULL) {
        fs.delete_fluid_settings(l->settings);
        l->settings = NULL;
    }
}

/* Settings as the program's engine gives them, then the workload's own set-up. */
static int build_synth(struct loop* l, int voices) {
    destroy_synth(l);
    l->settings = fs.new_fluid_settings();
    if (l->settings == NULL) {
        return 0;
    }
    long processors = sysconf(_SC_NPROCESSORS_ONLN); /* the system's, whatever our affinity */
    int cores = (int)((processors > 0 ? processors : 1) / 2);
    cores = cores < 1 ? 1 : cores > 4 ? 4 : cores;
    fs.fluid_settings_setnum(l->settings, "synth.sample-rate", SAMPLE_RATE);
    fs.fluid_settings_setint(l->settings, "synth.polyphony", voices);
    fs.fluid_settings_setint(l->settings, "synth.cpu-cores", cores);
    fs.fluid_settings_setint(l->settings, "synth.chorus.active", 0);
    fs.fluid_settings_setint(l->settings, "synth.reverb.active", 0);
    if (!l->realtime_threads) {
        fs.fluid_settings_setint(l->settings, "audio.realtime-prio", 0);
    }
    if (l->copies > 0) {
        fs.fluid_settings_setint(l->settings, "synth.midi-channels", MAX_CHANNELS);
    }
    l->synth = fs.new_fluid_synth(l->settings);
    if (l->synth == NULL) {
        fprintf(stderr, "headroom_loop: the synthesizer could not be made\n");
        return 0;
    }
    const int sfid = fs.fluid_synth_sfload(l->synth, l->soundfont, 1);
    if (sfid < 0) {
        fprintf(stderr, "headroom_loop: cannot load the SoundFont %s\n", l->soundfont);
        return 0;
    }
    /* The program's engine plays through a sequencer on the rendered audio's time; even idle,
     * it is called from the render every 64 frames. */
    if (l->with_sequencer) {
        l->sequencer = fs.new_fluid_sequencer2(0);
        if (l->sequencer == NULL ||
            fs.fluid_sequencer_register_fluidsynth(l->sequencer, l->synth) < 0) {
            fprintf(stderr, "headroom_loop: the sequencer could not be made\n");
            return 0;
        }
    }
    l->voices = voices;
    fs.fluid_synth_set_gain(l->synth, 0.25f);
    fs.fluid_synth_reverb_on(l->synth, -1, 1);
    fs.fluid_synth_chorus_on(l->synth, -1, 1);
    for (int copy = 0; copy <= l->copies; ++copy) {
        for (int p = 0; p < PART_COUNT; ++p) {
            const int channel = PARTS[p][0] + copy * COPY_STRIDE;
            fs.fluid_synth_program_select(l->synth, channel, sfid, PARTS[p][1], PARTS[p][2]);
            fs.fluid_synth_cc(l->synth, channel, REVERB_SEND_CC, REVERB_SEND);
            fs.fluid_synth_cc(l->synth, channel, CHORUS_SEND_CC, CHORUS_SEND);
        }
    }
    return 1;
}

static void clear_buffers(struct loop* l) {
    memset(l->left, 0, sizeof(float) * (size_t)l->period);
    memset(l->right, 0, sizeof(float) * (size_t)l->period);
}

/* One block into the two buffers, which serve as effects and output buffers alike. */
static int process(struct loop* l) {
    float* buffers[2] = {l->left, l->right};
    return fs.fluid_synth_process(l->synth, l->period, 2, buffers, 2, buffers);
}

/* Silences the chord, renders untimed until its voices are back (a few blocks at most with
 * several synthesis threads), then strikes the next. */
static int next_chord(struct loop* l, int notes, int phase) {
    release_all(l);
    for (int i = 0; i < FREEING_BLOCKS; ++i) {
        clear_buffers(l);
        if (process(l) != 0) {
            return 0;
        }
        if (fs.fluid_synth_get_active_voice_count(l->synth) == 0) {
            break;
        }
    }
    strike(l, notes, phase);
    return 1;
}

static int compare_doubles(const void* a, const void* b) {
    const double x = *(const double*)a;
    const double y = *(const double*)b;
    return (x > y) - (x < y);
}

/* One count: MEASURE_SECONDS of blocks, the median timed block in percent of its budget (the
 * lower middle one of an even count), and the most voices seen after a strike. */
static int measure(struct loop* l, int notes, double* median_percent, int* peak_voices) {
    const size_t capacity = 1u << 22;
    double* durations = malloc(capacity * sizeof *durations);
    if (durations == NULL || !next_chord(l, notes, 0)) {
        free(durations);
        return 0;
    }
    int peak = fs.fluid_synth_get_active_voice_count(l->synth);
    size_t timed = 0;
    const double end = now_seconds() + MEASURE_SECONDS;
    for (long block = 0; now_seconds() < end;) {
        clear_buffers(l);
        const double start = now_seconds();
        const int result = process(l);
        const double stop = now_seconds();
        if (result != 0) {
            free(durations);
            return 0;
        }
        if (block >= UNTIMED_BLOCKS && timed < capacity) {
            durations[timed++] = stop - start;
        }
        ++block;
        if (block % CHORD_BLOCKS == 0) {
            if (!next_chord(l, notes, (int)((block / CHORD_BLOCKS) % 3))) {
                free(durations);
                return 0;
            }
            const int voices = fs.fluid_synth_get_active_voice_count(l->synth);
            peak = voices > peak ? voices : peak;
            sched_yield();
        }
    }
    release_all(l);
    qsort(durations, timed, sizeof *durations, compare_doubles);
    const double median = timed > 0 ? durations[(timed - 1) / 2] : 0.0;
    free(durations);
    *median_percent = median / ((double)l->period / SAMPLE_RATE) * 100.0;
    *peak_voices = peak;
    return 1;
}

static int parse_positive(const char* text, long limit, int* value) {
    char* end = NULL;
    const long v = strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 1 || v > limit) {
        return 0;
    }
    *value = (int)v;
    return 1;
}

int main(int argc, char** argv) {
    int set_polyphony = 0;
    int with_sequencer = 0;
    int realtime_threads = 0;
    int first = 1;
    for (; first < argc && strncmp(argv[first], "--", 2) == 0; ++first) {
        if (strcmp(argv[first], "--set-polyphony") == 0) {
            set_polyphony = 1;
        } else if (strcmp(argv[first], "--sequencer") == 0) {
            with_sequencer = 1;
        } else if (strcmp(argv[first], "--realtime-threads") == 0) {
            realtime_threads = 1;
        } else {
            break;
        }
    }
    if (argc - first < 3 || (first < argc && strncmp(argv[first], "--", 2) == 0)) {
        fprintf(stderr, "usage: headroom_loop [--set-polyphony] [--sequencer] [--realtime-threads] "
                        "SOUNDFONT "
                        "PERIOD_SIZE COUNT...\n");
        return 2;
    }
    struct loop l = {.soundfont = argv[first],
                     .with_sequencer = with_sequencer,
                     .realtime_threads = realtime_threads};
    if (!parse_positive(argv[first + 1], 8192, &l.period)) {
        fprintf(stderr, "headroom_loop: PERIOD_SIZE must be 1..8192, not %s\n", argv[first + 1]);
        return 2;
    }
    const int count_total = argc - first - 2;
    int* counts = calloc((size_t)count_total, sizeof *counts);
    if (counts == NULL) {
        return 1;
    }
    int largest = 0;
    const int most_notes = (MAX_CHANNELS / COPY_STRIDE) * KEYS * PART_COUNT;
    for (int i = 0; i < count_total; ++i) {
        if (!parse_positive(argv[first + 2 + i], most_notes, &counts[i])) {
            fprintf(stderr, "headroom_loop: a COUNT must be 1..%d, not %s\n", most_notes,
                    argv[first + 2 + i]);
            free(counts);
            return 2;
        }
        largest = counts[i] > largest ? counts[i] : largest;
    }
    if (!load_library()) {
        free(counts);
        return 1;
    }
    /* Copies only when a count needs them: the trials' synthesizer has 16 channels. */
    const int per_part = largest / PART_COUNT;
    l.copies = per_part > KEYS ? (per_part - 1) / KEYS : 0;
    fs.fluid_set_log_function(FLUID_WARN, count_warning, NULL);
    fs.fluid_set_log_function(FLUID_ERR, count_warning, NULL);
    l.left = malloc(sizeof(float) * (size_t)l.period);
    l.right = malloc(sizeof(float) * (size_t)l.period);
    int status = l.left != NULL && l.right != NULL ? 0 : 1;
    printf("# FluidSynth %s, period %d, %d channels, voices grown by %s%s\n",
           fs.fluid_version_str(), l.period, l.copies > 0 ? MAX_CHANNELS : 16,
           set_polyphony ? "fluid_synth_set_polyphony" : "a new synthesizer",
           with_sequencer ? ", a sequencer on the synthesizer" : "");
    printf("# notes median_percent peak_voices warnings\n");
    for (int i = 0; status == 0 && i < count_total; ++i) {
        /* Voices are added, never taken away: a count's chord must find every voice free. */
        const int voices = voices_for(counts[i]);
        if (l.synth == NULL || (!set_polyphony && voices > l.voices)) {
            if (!build_synth(&l, set_polyphony ? TRIAL_VOICES : voices)) {
                status = 1;
                break;
            }
        }
        if (voices > l.voices) {
            if (fs.fluid_synth_set_polyphony(l.synth, voices) != 0) {
                fprintf(stderr, "headroom_loop: the synthesizer refused %d voices\n", voices);
                status = 1;
                break;
            }
            l.voices = voices;
        }
        warnings = 0;
        double median = 0.0;
        int peak = 0;
        if (!measure(&l, counts[i], &median, &peak)) {
            fprintf(stderr, "headroom_loop: rendering failed at %d notes\n", counts[i]);
            status = 1;
            break;
        }
        printf("%d %.2f %d %d\n", counts[i], median, peak, warnings);
        fflush(stdout);
    }
    destroy_synth(&l);
    free(l.left);
    free(l.right);
    free(counts);
    return status;
}
