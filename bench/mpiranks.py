# The processes of one mpirun, for the MPI benchmarks (mpi_bench.sh,
# mpi_parts_bench.sh): its flowrun processes by rank (other runs may be going
# on) and a process's peak memory.
import os


def parent_of(pid):
    stat = open('/proc/%d/stat' % pid).read()
    return int(stat[stat.rindex(')') + 2:].split()[1])


def descends(pid, ancestor):
    while pid > 1:
        if pid == ancestor:
            return True
        pid = parent_of(pid)
    return False


# The flowrun processes below mpirun_pid, by their rank.
def ranks_of(mpirun_pid):
    out = {}
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            stat = open('/proc/%s/stat' % name).read()
            if '(flowrun)' not in stat or not descends(int(name), mpirun_pid):
                continue
            env = open('/proc/%s/environ' % name, 'rb').read().split(b'\0')
        except OSError:
            continue
        for kv in env:
            if kv.startswith(b'OMPI_COMM_WORLD_RANK='):
                out[int(kv.split(b'=')[1])] = int(name)
    return out


# The peak resident memory (VmHWM) of a process in kB; 0 once it is gone.
def hwm(pid):
    try:
        for line in open('/proc/%d/status' % pid):
            if line.startswith('VmHWM:'):
                return int(line.split()[1])
    except OSError:
        pass
    return 0
