#!/bin/sh
# usable-cpus over fake control groups (USABLE_CPUS_ROOT): v2 cpu.max and v1
# CFS quotas, of the process's group and of groups above it, none at all, and
# an affinity smaller than the quota. Every case runs; each failure is named.
#   usable-cpus_test.sh SCRIPT SCRATCH
script=$1 work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
unset OMP_NUM_THREADS OMP_THREAD_LIMIT
cpus=$(nproc)
failures=0

# The smaller of two numbers.
least() { [ "$1" -lt "$2" ] && echo "$1" || echo "$2"; }

# A fresh tree for a case: its /proc/self/cgroup holds the lines given.
tree() {
    root=$work/$1
    shift
    mkdir -p "$root/proc/self" "$root/sys/fs/cgroup"
    printf '%s\n' "$@" >"$root/proc/self/cgroup"
}
# Writes TEXT into FILE of the case's tree, its folders made.
put() {
    mkdir -p "$(dirname "$root/$1")"
    printf '%s\n' "$2" >"$root/$1"
}
# v1 quota and period of a folder of the tree.
cfs() {
    put "$1/cpu.cfs_quota_us" "$2"
    put "$1/cpu.cfs_period_us" "$3"
}
# Runs the script over the case's tree (with the command before it, if any)
# and compares what it prints and says on standard error.
expect() {
    want=$1 name=$2
    shift 2
    got=$(USABLE_CPUS_ROOT=$root "$@" "$script" 2>"$root.err")
    if [ "$got" != "$want" ] || [ -s "$root.err" ]; then
        echo "FAILED $name: $got, expected $want; standard error: $(cat "$root.err")"
        failures=$((failures + 1))
    fi
}

v2=sys/fs/cgroup
tree v2-none "0::/user.slice/app"
put $v2/user.slice/app/cpu.max "max 100000"
put $v2/user.slice/cpu.max "max 100000"
expect "$cpus" "v2, no quota" env

tree v2-own "0::/app"
put $v2/app/cpu.max "200000 100000"
expect "$(least "$cpus" 2)" "v2, a quota of 2" env

tree v2-share "0::/app"
put $v2/app/cpu.max "150000 100000"
expect "$(least "$cpus" 2)" "v2, 1.5 CPUs count as 2" env

tree v2-parent "0::/outer/inner/app"
put $v2/outer/inner/app/cpu.max "300000 100000"
put $v2/outer/inner/cpu.max "max 100000"
put $v2/outer/cpu.max "50000 100000"
expect 1 "v2, a parent's smaller quota" env

tree v2-own-smaller "0::/outer/app"
put $v2/outer/app/cpu.max "100000 100000"
put $v2/outer/cpu.max "400000 100000"
expect 1 "v2, the own quota under a larger one" env

tree v2-namespace "0::/"
put $v2/cpu.max "100000 50000"
expect "$(least "$cpus" 2)" "v2, a namespace's root with a quota" env

tree v2-hybrid "0::/app" "3:cpu,cpuacct:/app"
cfs $v2/cpu,cpuacct/app -1 100000
put $v2/unified/app/cpu.max "100000 100000"
expect 1 "hybrid, the unified group's quota" env

tree v1-none "5:cpu,cpuacct:/user.slice" "2:memory:/user.slice"
cfs $v2/cpu,cpuacct/user.slice -1 100000
cfs $v2/cpu,cpuacct -1 100000
expect "$cpus" "v1, no quota" env

tree v1-own "4:cpu,cpuacct:/app" "3:cpuacct:/app"
cfs $v2/cpu,cpuacct/app 200000 100000
expect "$(least "$cpus" 2)" "v1, a quota of 2" env

tree v1-cpu-alone "1:cpu:/app" "2:cpuacct:/app"
cfs $v2/cpu/app 250000 100000
expect "$(least "$cpus" 3)" "v1, cpu mounted alone, 2.5 CPUs" env

tree v1-parent "4:cpu,cpuacct:/outer/app"
cfs $v2/cpuacct,cpu/outer/app 400000 100000
cfs $v2/cpuacct,cpu/outer 100000 100000
expect 1 "v1, a parent's smaller quota" env

tree v1-container "4:cpu,cpuacct:/docker/abc"
cfs $v2/cpu,cpuacct 100000 100000
expect 1 "v1, the container's group at the mount's root" env

tree no-groups "0::/"
rm "$root/proc/self/cgroup"
expect "$cpus" "no /proc/self/cgroup" env

# An affinity of one CPU (the first this process may use) under a quota of 4.
first=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*\([0-9]*\).*/\1/p' /proc/self/status)
tree affinity "0::/app"
put $v2/app/cpu.max "400000 100000"
expect 1 "an affinity of 1 under a quota of 4" taskset -c "$first"

tree omp "0::/"
expect "$cpus" "OMP_NUM_THREADS set" env OMP_NUM_THREADS=$((cpus + 5))

[ "$failures" -eq 0 ] && echo "every case passed" || exit 1
