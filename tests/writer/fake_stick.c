/* pv-fake-stick BACKING CLAIMED REAL drop|wrap|sound MOUNTPOINT: a counterfeit USB stick in
 * user space, for the capacity probe's tests. It mounts a folder holding one file, "disk",
 * that claims CLAIMED bytes and keeps REAL of them in BACKING: past REAL a dropping stick
 * forgets what is written and reads zeros, a wrapping one takes the place modulo REAL, as the
 * two kinds of counterfeit do. Attached to a loop device, it is a block device that lies about
 * its size. Every transfer bypasses the kernel's cache (direct I/O), so what is read back is
 * what the stick kept. Runs in the foreground until unmounted. */
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum fault { sound, drop, wrap };

static struct {
    uint64_t claimed, real;
    enum fault fault;
    int fd;
} stick;

static int stick_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0700;
        st->st_nlink = 2;
        return 0;
    }
    if (strcmp(path, "/disk") != 0) return -ENOENT;
    st->st_mode = S_IFREG | 0600;
    st->st_nlink = 1;
    st->st_size = (off_t)stick.claimed;
    return 0;
}

static int stick_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset,
                         struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
    (void)offset, (void)fi, (void)flags;
    if (strcmp(path, "/") != 0) return -ENOENT;
    fill(buf, ".", NULL, 0, 0);
    fill(buf, "..", NULL, 0, 0);
    fill(buf, "disk", NULL, 0, 0);
    return 0;
}

static int stick_open(const char* path, struct fuse_file_info* fi) {
    if (strcmp(path, "/disk") != 0) return -ENOENT;
    fi->direct_io = 1;
    return 0;
}

/* Where the stick keeps the byte at `place`, and how many bytes from there stay together;
 * -1 for a byte it drops. */
static int64_t kept_at(uint64_t place, uint64_t* run) {
    if (stick.fault == sound || place < stick.real) {
        *run = stick.fault == sound ? stick.claimed - place : stick.real - place;
        return (int64_t)place;
    }
    if (stick.fault == drop) {
        *run = stick.claimed - place;
        return -1;
    }
    const uint64_t at = place % stick.real;
    *run = stick.real - at;
    return (int64_t)at;
}

static int transfer(char* buf, size_t size, off_t offset, int writing) {
    size_t done = 0;
    while (done < size && (uint64_t)offset + done < stick.claimed) {
        const uint64_t place = (uint64_t)offset + done;
        uint64_t run = 0;
        const int64_t at = kept_at(place, &run);
        size_t n = size - done;
        if (n > run) n = (size_t)run;
        if (n > stick.claimed - place) n = (size_t)(stick.claimed - place);
        if (at < 0) {
            if (!writing) memset(buf + done, 0, n);
        } else if (writing) {
            if (pwrite(stick.fd, buf + done, n, at) != (ssize_t)n) return -EIO;
        } else {
            const ssize_t got = pread(stick.fd, buf + done, n, at);
            if (got < 0) return -EIO;
            memset(buf + done + got, 0, n - (size_t)got); /* sparse past the file's end */
        }
        done += n;
    }
    return (int)done;
}

static int stick_read(const char* path, char* buf, size_t size, off_t offset,
                      struct fuse_file_info* fi) {
    (void)path, (void)fi;
    return transfer(buf, size, offset, 0);
}

static int stick_write(const char* path, const char* buf, size_t size, off_t offset,
                       struct fuse_file_info* fi) {
    (void)path, (void)fi;
    return transfer((char*)buf, size, offset, 1);
}

static int stick_fsync(const char* path, int datasync, struct fuse_file_info* fi) {
    (void)path, (void)fi;
    return (datasync ? fdatasync(stick.fd) : fsync(stick.fd)) == 0 ? 0 : -errno;
}

static const struct fuse_operations operations = {
    .getattr = stick_getattr,
    .readdir = stick_readdir,
    .open = stick_open,
    .read = stick_read,
    .write = stick_write,
    .fsync = stick_fsync,
};

int main(int argc, char* argv[]) {
    if (argc != 6) {
        fprintf(stderr, "usage: pv-fake-stick BACKING CLAIMED REAL drop|wrap|sound MOUNTPOINT\n");
        return 2;
    }
    stick.claimed = strtoull(argv[2], NULL, 10);
    stick.real = strtoull(argv[3], NULL, 10);
    stick.fault = strcmp(argv[4], "drop") == 0 ? drop : strcmp(argv[4], "wrap") == 0 ? wrap : sound;
    stick.fd = open(argv[1], O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (stick.fd < 0 || stick.real == 0 || stick.claimed < stick.real) {
        fprintf(stderr, "pv-fake-stick: cannot use %s with these sizes\n", argv[1]);
        return 2;
    }
    char* fuse_args[] = {argv[0], "-f", "-s", argv[5], NULL};
    return fuse_main(4, fuse_args, &operations, NULL);
}
