#version 300 es
uniform highp float yflip;
highp vec4 t0 = vec4(0.0);
highp vec4 t1 = vec4(0.0);
out highp vec4 v0;
layout(location=0) in highp vec4 a0;
layout(location=1) in highp vec4 a1;
highp vec4 outpos;
void main() {
t0=vec4(a0);
if (float(a0.x)==float(a1.x)) {;
t0=vec4(a1);
} else {;
t1=vec4(a0);
};
outpos=vec4(t0);
v0=vec4(a1);
gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);
}